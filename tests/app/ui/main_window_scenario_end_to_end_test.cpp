// A scenario made by hand in the real main window and run end to end: the
// scenario manager window opened from the scenario panel, the scenario
// created, given two meters on the meter simulator through the real
// connection and meter choosers, e-mail and an export file set on its
// "Bildirimler" tab and saved; then fired by the scheduler's clock, read on
// the engine's channels, and its post-actions writing the export file and
// sending the mail to a real SMTP server.
#include "app/automatic_runs.h"
#include "app/main_window.h"
#include "app/ui/auto_run_docks.h"
#include "comm/kanal_log.h"
#include "comm/tick_clock.h"
#include "delivery/ui/scenarios/scenario_manager_window.h"
#include "platform/ini_file.h"
#include "schedule/cron/max_cron.h"
#include "schedule/scenarios/senaryo_manager.h"
#include "schedule/scenarios/senaryo_run_controller.h"
#include "schedule/ui/auto_run_panel.h"
#include "schedule/ui/baglanti_sec_dialog.h"
#include "schedule/ui/sayac_sec_dialog.h"
#include "support/meter_simulator.h"
#include "support/scenario_db_fixture.h"
#include "support/smtp_test_server.h"
#include "util/lang_res.h"
#include "util/log_lines.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <memory>

namespace {

// The CSV file as python3's csv module reads it: one line per row, the
// fields "MeterId", "RecordType" and "ObisCode" joined with "|".
QStringList readCsvWithPython(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,sys\n"
                                 "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                 "    for row in csv.DictReader(f, delimiter=';'):\n"
                                 "        print(row['MeterId'] + '|' + row['RecordType'] + '|' + row['ObisCode'])\n"),
                  path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {QStringLiteral("python3 failed: ") + QString::fromUtf8(python.readAllStandardError())};
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

class MainWindowScenarioEndToEndTest : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        ForgetTcpKanalCloses();
        m_previousLevel = LogLevel.exchange(2);
        // Any message box that opens is noted and closed, so that a refusal
        // fails the test instead of holding it.
        m_boxWatch.setInterval(50);
        QObject::connect(&m_boxWatch, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                m_boxes << box->text();
                box->done(QMessageBox::Cancel);
            }
        });
        m_boxWatch.start();
    }

    void TearDown() override
    {
        m_boxWatch.stop();
        LogLevel.store(m_previousLevel);
        SetLangResDil(0);
        ScenarioDbFixture::TearDown();
        ForgetTcpKanalCloses();
    }

    // "Mail.ini" of the product folder: e-mail through the local server, the
    // export file allowed.
    void writeMailIni(quint16 smtpPort) const
    {
        IniFile ini(productPath() + QStringLiteral("/Mail.ini"));
        const QString smtp = QStringLiteral("Smtp");
        ini.writeBool(smtp, QStringLiteral("EmailEtkin"), true);
        ini.writeString(smtp, QStringLiteral("ServerName"), QStringLiteral("127.0.0.1"));
        ini.writeInteger(smtp, QStringLiteral("ServerPort"), smtpPort);
        ini.writeBool(smtp, QStringLiteral("UseTLS"), false);
        ini.writeString(smtp, QStringLiteral("FromAddress"), QStringLiteral("istasyon@example.org"));
        ini.writeBool(QStringLiteral("Web"), QStringLiteral("DocExportEtkin"), true);
    }

    template <typename Dialog>
    static void answerNextDialog(std::function<void(Dialog *)> answer)
    {
        QTimer::singleShot(0, [answer] {
            auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            answer(dialog);
        });
    }

    // The chooser's row whose column holds text, as the table shows it.
    static QModelIndex rowWith(QTableView *table, int column, const QString &text)
    {
        QAbstractItemModel *model = table->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, column).data().toString().contains(text))
                return model->index(row, 0);
        return {};
    }

    template <typename T>
    static T *child(QWidget *parent, const char *name)
    {
        T *found = parent->findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    ScopedTickScale m_fastTicks{0.04};
    QTimer m_boxWatch;
    QStringList m_boxes;
    int m_previousLevel = 1;
};

TEST_F(MainWindowScenarioEndToEndTest, AScenarioMadeInTheWindowReadsTwoMetersThenExportsAndMails)
{
    SmtpTestServer smtp({});
    if (!smtp.started())
        GTEST_SKIP() << "SMTP test server did not start: " << smtp.startError().toStdString();
    writeMailIni(smtp.port());

    MeterIdentity firstIdentity;
    firstIdentity.serial = "11111111";
    MeterSimulator firstMeter(firstIdentity);
    MeterIdentity secondIdentity;
    secondIdentity.serial = "22222222";
    MeterSimulator secondMeter(secondIdentity);
    std::string error;
    ASSERT_TRUE(firstMeter.startTcp(0, &error)) << error;
    ASSERT_TRUE(secondMeter.startTcp(0, &error)) << error;
    const int firstId = addMeter(QStringLiteral("11111111"), QStringLiteral("TCPIP"), QString(), 0,
                                 QStringLiteral("127.0.0.1"), firstMeter.tcpPort());
    const int secondId = addMeter(QStringLiteral("22222222"), QStringLiteral("TCPIP"), QString(), 0,
                                  QStringLiteral("127.0.0.1"), secondMeter.tcpPort());
    const QString exportFolder = pathIn(QStringLiteral("disa aktarim"));

    QDateTime now(QDate(2026, 12, 1), QTime(9, 59, 40));
    auto window = std::make_unique<TfMain>(nullptr, m_dm.get(), [&now] { return wallTimeOf(now); });
    AutomaticRuns &runs = *window->automaticRuns();
    runs.scheduler().timer().stop();
    window->resize(1400, 900);
    window->show();
    capturePostActionLog(); // after the window's own sink

    // The scenario panel's manager button opens the one manager window.
    AutoRunPanel *panel = qobject_cast<AutoRunPanel *>(
        window->findChild<QDockWidget *>(QStringLiteral("dxdckpnlSenaryo"))->widget());
    ASSERT_NE(panel, nullptr);
    panel->managerButton()->click();
    ScenarioManagerWindow *manager = runs.scenarioManagerWindow();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(manager->presenter().selectedId(), -1);

    // A new scenario by name.
    answerNextDialog<QInputDialog>([](QInputDialog *box) {
        box->setTextValue(QStringLiteral("Uçtan Uca Şube"));
        box->accept();
    });
    child<QPushButton>(manager, "btnYeniSenaryo")->click();
    const int scenarioId = manager->presenter().selectedId();
    ASSERT_GT(scenarioId, 0);
    EXPECT_EQ(panel->table()->model()->rowCount(), 1) << "the main window's panel follows";

    // The first meter by its connection, the second one by itself.
    answerNextDialog<TfrmBaglantiSec>([port = firstMeter.tcpPort()](TfrmBaglantiSec *chooser) {
        const QModelIndex row = rowWith(chooser->table(), 2, QStringLiteral(":%1").arg(port));
        ASSERT_TRUE(row.isValid());
        chooser->table()->setCurrentIndex(row);
        chooser->btnSecClick();
    });
    child<QPushButton>(manager, "btnSayacEkle")->click();
    answerNextDialog<TfrmSayacSec>([](TfrmSayacSec *chooser) {
        const QModelIndex row = rowWith(chooser->table(), 1, QStringLiteral("22222222"));
        ASSERT_TRUE(row.isValid());
        chooser->table()->selectRow(row.row());
        chooser->btnSecClick();
    });
    child<QPushButton>(manager, "btnSayacTekEkle")->click();
    ASSERT_EQ(manager->presenter().meterRows().size(), 2);

    // Every five minutes, the T1 table only.
    QComboBox *preset = child<QComboBox>(manager, "cmbCronHazir");
    preset->setCurrentIndex(0);
    Q_EMIT preset->activated(0);
    child<QCheckBox>(manager, "chkOL1")->click();
    EXPECT_EQ(manager->presenter().ruleRows().size(), 1);
    child<QPushButton>(manager, "btnKaydet")->click();

    // "Bildirimler": the mail with the readings workbook and the tables, and
    // the export file of the run as CSV.
    child<QCheckBox>(manager, "chkEmailEtkin")->click();
    child<QLineEdit>(manager, "edtEmailAlici")->setText(QStringLiteral("Operasyon@Example.org, "));
    child<QCheckBox>(manager, "chkEmailExcelEk")->click();
    child<QCheckBox>(manager, "chkEmailRaporEk")->click();
    child<QCheckBox>(manager, "chkExportEtkin")->click();
    child<QComboBox>(manager, "cmbExportFormat")->setCurrentIndex(0);
    child<QLineEdit>(manager, "edtExportKlasor")->setText(exportFolder);
    child<QPushButton>(manager, "btnBildirimKaydet")->click();
    ASSERT_TRUE(m_boxes.isEmpty()) << m_boxes.join(u'\n').toStdString();

    EXPECT_EQ(rows("SELECT CronExpr, OkumaListesi FROM Senaryo"),
              QStringList{QStringLiteral("0 */5 * * * *|100000000000")});
    EXPECT_EQ(rows("SELECT EmailEtkin, EmailAlici, EmailExcelEk, EmailRaporEk, ExportEtkin, ExportFormat, ExportKlasor "
                   "FROM SenaryoAksiyon"),
              QStringList{QStringLiteral("1|operasyon@example.org|1|1|1|CSV|") + exportFolder});

    // Started from the window, fired by the scheduler's clock.
    child<QPushButton>(manager, "btnTumBaslat")->click();
    ASSERT_TRUE(runs.SenaryoAktifMi());
    now = QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0, 300));
    runs.scheduler().PollEvents();
    EXPECT_EQ(runs.scenarios().pendingPostActions(), QList<int>{scenarioId});

    const auto finished = [this] {
        for (const QString &line : postActionLog())
            if (line.startsWith(u"PostAction.Worker|") && line.endsWith(u"] finished"))
                return true;
        return false;
    };
    ASSERT_TRUE(spinUntil(finished, std::chrono::seconds(120))) << postActionLog().join(u'\n').toStdString();
    const QString log = postActionLog().join(u'\n');
    EXPECT_EQ(firstMeter.signOnCount(), 1);
    EXPECT_EQ(secondMeter.signOnCount(), 1);

    // The export file, reread by python3's csv module: the T1 tables of both meters.
    const QStringList files = QDir(exportFolder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << log.toStdString();
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("Senaryo_%1_Uçtan_Uca_Şube_").arg(scenarioId))) << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith(u".csv"));
    const QStringList csvRows = readCsvWithPython(QDir(exportFolder).filePath(files[0]));
    QSet<QString> metersInFile;
    for (const QString &row : csvRows) {
        const QStringList fields = row.split(u'|');
        ASSERT_EQ(fields.size(), 3) << row.toStdString();
        EXPECT_EQ(fields[1], u"TABLO");
        metersInFile << fields[0];
    }
    EXPECT_EQ(metersInFile, (QSet<QString>{QString::number(firstId), QString::number(secondId)}));

    // The mail at the SMTP server, read by python3's email package.
    ASSERT_EQ(smtp.received().size(), 1) << log.toStdString();
    EXPECT_EQ(smtp.received()[0].recipients, QStringList{QStringLiteral("operasyon@example.org")});
    const QJsonObject mail = QJsonDocument::fromJson(parseWithPythonEmail(smtp.received()[0].content)).object();
    EXPECT_TRUE(mail.value(QStringLiteral("subject")).toString().contains(QStringLiteral("Uçtan Uca Şube")))
        << mail.value(QStringLiteral("subject")).toString().toStdString();
    EXPECT_TRUE(mail.value(QStringLiteral("html")).toString().contains(QStringLiteral("Okunan Endeks / OBIS Değerleri")));
    EXPECT_TRUE(mail.value(QStringLiteral("html")).toString().contains(QStringLiteral("22222222")));
    const QJsonArray attachments = mail.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_TRUE(attachments[0].toObject().value(QStringLiteral("name")).toString().endsWith(u"_Okumalar.xlsx"));
    EXPECT_FALSE(log.contains(QStringLiteral("hata"))) << log.toStdString();

    // The run is recorded and the main window's panel shows it.
    EXPECT_EQ(rows("SELECT LastRunAt IS NOT NULL FROM Senaryo"), QStringList{QStringLiteral("1")});
    EXPECT_FALSE(panel->table()->model()->index(0, 7).data().toString().isEmpty());
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(u'\n').toStdString();
    runs.scenarios().manager().StopAll();
    manager->close();
    window.reset();
}

} // namespace
