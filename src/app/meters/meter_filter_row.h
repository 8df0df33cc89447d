#pragma once

#include <QWidget>

#include <vector>

class MeterFilterProxy;
class QLabel;
class QLineEdit;
class QTableView;

// The grid's filter row: one edit under each column's header, kept at the
// column's place and width as the columns are resized or scrolled. While no
// filter is typed it shows its prompt across the row.
class MeterFilterRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeterFilterRow)

public:
    MeterFilterRow(QTableView &table, MeterFilterProxy &proxy, const QString &prompt, QWidget *parent = nullptr);

    QLineEdit *edit(int column) const;
    QLabel *promptLabel() const { return m_prompt; }
    QString prompt() const;
    // Places the edits under their columns again.
    void relayout();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updatePrompt();

    QTableView &m_table;
    MeterFilterProxy &m_proxy;
    std::vector<QLineEdit *> m_edits;
    QLabel *m_prompt = nullptr;
};
