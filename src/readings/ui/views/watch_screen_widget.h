#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class Database;
class DmConnection;
class QTableView;
class WatchScreenModel;
class WatchScreenRefresher;
struct ObisChoice;
struct WatchScreenCells;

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
    // `EnsureMeterDisplaySchema` of the data module, run before the OBIS
    // chooser reads the chosen codes and their store flags.
    void setEnsureDisplaySchema(std::function<void()> ensure) { m_ensureDisplaySchema = std::move(ensure); }

    // `RefreshEkranGrid`: asks for a fill, which runs off the window thread
    // (at most one per half second) and replaces the cells when it is done;
    // a database without a file or a failing meter or code list leaves the
    // grid as it was.
    void refresh();
    const WatchScreenModel &model() const { return *m_model; }
    WatchScreenRefresher &refresher() const { return *m_refresher; }

private:
    void chooseCodes();
    void saveCodes(const QList<ObisChoice> &chosen);
    void removeCode();
    void chooseMeters();
    void exportGrid();
    void showStatusDetails(int row);
    void saved(const QString &logTag, const QString &warning, const QString &error);
    void showCells(const WatchScreenCells &cells);

    DmConnection &m_connection;
    WriteRunner m_write;
    std::function<void(const QString &)> m_openFile;
    std::function<void(const QString &)> m_log;
    std::function<void()> m_ensureDisplaySchema;
    WatchScreenModel *m_model;
    WatchScreenRefresher *m_refresher;
    QTableView *m_grid;
};
