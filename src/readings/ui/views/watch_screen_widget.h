#pragma once

#include <QWidget>

#include <functional>

class Database;
class DmConnection;
class QTableView;
class WatchScreenModel;

// The "Ekran" watch screen: the grid of the newest values per meter and
// code, and the buttons that choose its codes and meters, refresh it and
// save it as a spreadsheet.
class WatchScreenWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WatchScreenWidget)

public:
    // Runs a change of the choices in one write transaction off the window
    // thread; `done` gets the error text (empty on success) back on it.
    using WriteRunner = std::function<void(const QString &description, std::function<void(Database &)> work,
                                           std::function<void(const QString &error)> done)>;

    WatchScreenWidget(DmConnection &connection, WriteRunner write, QWidget *parent = nullptr);

    void setOpenFile(std::function<void(const QString &)> open) { m_openFile = std::move(open); }
    void setLog(std::function<void(const QString &)> log) { m_log = std::move(log); }

    // `RefreshEkranGrid`: refills the grid; a closed database or a failing
    // meter or code list leaves it as it was.
    void refresh();
    const WatchScreenModel &model() const { return *m_model; }

private:
    void chooseCodes();
    void removeCode();
    void chooseMeters();
    void exportGrid();
    void showStatusDetails(int row);
    void saved(const QString &logTag, const QString &warning, const QString &error);

    DmConnection &m_connection;
    WriteRunner m_write;
    std::function<void(const QString &)> m_openFile;
    std::function<void(const QString &)> m_log;
    WatchScreenModel *m_model;
    QTableView *m_grid;
};
