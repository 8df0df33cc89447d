#pragma once

#include <QWidget>

#include <vector>

class QLayout;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;

// The ribbon: a row of tabs over a page of tool-bar groups per tab, each
// group a tool bar with its caption below it. The application button at the
// left opens the application menu.
class Ribbon final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Ribbon)

public:
    explicit Ribbon(QWidget *parent = nullptr);

    // Adds a tab; returns its index.
    int addTab(const char *objectName, const QString &caption);
    // Adds a group to a tab: a tool bar named `objectName` with a caption.
    QToolBar *addGroup(int tab, const char *objectName, const QString &caption);
    void setTabCaption(int tab, const QString &caption);
    QString tabCaption(int tab) const;
    int tabCount() const;
    QString tabName(int tab) const;
    QWidget *page(int tab) const;

    int currentTab() const;
    void setCurrentTab(int tab);

    QToolButton *applicationButton() const { return m_appButton; }
    QTabBar *tabBar() const { return m_tabs; }

Q_SIGNALS:
    // Before the switch (with the tab about to become active) and after it.
    void tabChanging(int newTab);
    void tabChanged(int tab);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The page as high as the active tab's groups need at the ribbon's width
    // (they wrap onto a second row rather than fold away).
    void fitPageHeight();

    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QToolButton *m_appButton = nullptr;
    std::vector<QLayout *> m_groupRows;
    int m_current = -1;
};
