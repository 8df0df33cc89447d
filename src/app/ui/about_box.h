#pragma once

#include <QDialog>

class QPushButton;

// The About box: product, version and build date, the maker's lines and a
// close button; captions in the interface language.
class TfAbout final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfAbout)

public:
    explicit TfAbout(QWidget *parent = nullptr);

    QPushButton *btnClose() const { return m_btnClose; }
    // "Vemra-Lok v." + version + build date.
    static QString productLine();

private:
    QPushButton *m_btnClose = nullptr;
};
