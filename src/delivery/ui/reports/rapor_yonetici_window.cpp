/*
 * Builds the modal report editor and wires its controls to the window's handlers. The constructor
 * creates the logic object and the query runner, then the widgets, and fills the controls from the
 * logic before it opens it. The report list sits on the left; the column grid and the column
 * editor share the right side. Clicks reach the handlers as row numbers or plain calls, both grids
 * display a TextTableModel, and questions from the logic come back through a callback that the
 * window answers.
 */
#include "delivery/ui/reports/rapor_yonetici_window.h"
#include "platform/ui/header_fit.h"
#include "platform/ui/screen_fit.h"

#include "db/dm_connection.h"
#include "delivery/reports/report_query_runner.h"
#include "delivery/ui/reports/text_table_model.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

namespace {

// Changes a copy of the label's font and sets it back, because font() gives read access only; the
// family and size stay as they were.
QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Shared look of the column grid and the preview grid: a click selects one whole row and cells
// cannot be edited in place. It sets no model, so the caller has to set one before there is
// anything to show.
QTableView *gridView(QWidget *parent)
{
    auto *view = new QTableView(parent);
    elideHeaderCaptions(view->horizontalHeader());
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setDefaultSectionSize(22);
    return view;
}

} // namespace

// The order of the steps matters: the logic must exist before the controls are filled from it, and
// the controls must exist before they are named or filled.
RaporYoneticiWindow::RaporYoneticiWindow(DmConnection &connection, Opener opener, QWidget *parent)
    : QDialog(parent)
    , m_opener(std::move(opener))
{
    m_model = std::make_unique<TfrmRaporYonetici>(connection, [this](const QString &question) {
        // Tested at each question and not once at construction, so a setAsk call made later still
        // takes effect. Questions raised while the constructor runs find m_ask empty and go to the
        // message box.
        if (m_ask)
            return m_ask(question);
        // Only the Yes button counts as consent; closing the box gives false, the same as No.
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    });
    // The runner gets the connection's parameters and not the connection itself, which lets its
    // work use a separate connection. As a child of the window it is deleted by the base class
    // destructor, which runs after m_model has been destroyed.
    m_runner = new ReportQueryRunner(connection.params(), this);
    setWindowTitle(QStringLiteral("Rapor Yöneticisi"));
    // Sets the control pointers, which are null until here; the setObjectName calls and showModel
    // below would dereference null if they came first.
    buildLayout();
    fitToScreen(this, QSize(1120, 680));
    edtRaporAd->setObjectName(QStringLiteral("edtRaporAd"));
    dtpBas->setObjectName(QStringLiteral("dtpBas"));
    dtpBit->setObjectName(QStringLiteral("dtpBit"));
    cmbAralik->setObjectName(QStringLiteral("cmbAralik"));
    lbRaporlar->setObjectName(QStringLiteral("lbRaporlar"));
    sgKolonlar->setObjectName(QStringLiteral("sgKolonlar"));
    edtKolAd->setObjectName(QStringLiteral("edtKolAd"));
    edtFormul->setObjectName(QStringLiteral("edtFormul"));
    cmbMeter->setObjectName(QStringLiteral("cmbMeter"));
    cmbKanal->setObjectName(QStringLiteral("cmbKanal"));
    edtSabit->setObjectName(QStringLiteral("edtSabit"));
    sgPreview->setObjectName(QStringLiteral("sgPreview"));
    showModel(); // the controls start from the logic's values ("15", this month)
    // Opening comes after showModel, so the controls already hold their starting values if it
    // fails.
    run([this] { m_model->open(); });
}

RaporYoneticiWindow::~RaporYoneticiWindow() = default;

// The window lives on the stack and exec() blocks until it closes, so the caller's connection only
// has to outlive this call. The window is destroyed before its owner and so is never deleted
// twice.
void RaporYoneticiWindow::ShowFor(QWidget *owner, DmConnection &connection, Opener opener)
{
    RaporYoneticiWindow window(connection, std::move(opener), owner);
    window.exec();
}

// Reads the text back from the status bar, so it is empty when no message is showing.
QString RaporYoneticiWindow::statusText() const
{
    return sbStatus->currentMessage();
}

int RaporYoneticiWindow::pendingWork() const
{
    return m_runner->pending();
}

// Stacks the top bar, the splitter and the status bar without margins. The splitter has the only
// stretch factor, so it takes the height that is left over when the window grows.
void RaporYoneticiWindow::buildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTopBar());

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setHandleWidth(4);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(boldLabel(QStringLiteral("Raporlar:"), left));
    lbRaporlar = new QListWidget(left);
    leftLayout->addWidget(lbRaporlar);
    // The handler takes a row number, so the clicked item is turned into its position in the list.
    // Moving through the list with the keyboard does not emit itemClicked.
    connect(lbRaporlar, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        lbRaporlarClick(lbRaporlar->row(item));
    });
    // The first click of a double click has already emitted itemClicked, so lbRaporlarClick runs
    // for the row before lbRaporlarDblClick does.
    connect(lbRaporlar, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        lbRaporlarDblClick(lbRaporlar->row(item));
    });

    auto *right = new QSplitter(Qt::Vertical, split);
    right->setHandleWidth(4);
    right->addWidget(buildColumnPanel());
    right->addWidget(buildEditorPanel());
    // Sizes are shares and not fixed pixels: 220 of 640 gives the column grid about a third of the
    // height, and the editor with its preview gets the rest.
    right->setSizes({220, 420});
    // Both panes are already children of the splitter. Adding left and then right fixes their
    // order, which setSizes depends on: 220 + 900 = 1120, the width the constructor asks for.
    split->addWidget(left);
    split->addWidget(right);
    split->setSizes({220, 900});
    outer->addWidget(split, 1);

    sbStatus = new QStatusBar(this);
    sbStatus->setSizeGripEnabled(false);
    outer->addWidget(sbStatus);
}

// The bar is created under the window and moved into place when buildLayout adds it to the outer
// layout, which also keeps it owned.
QWidget *RaporYoneticiWindow::buildTopBar()
{
    auto *bar = new QWidget(this);
    bar->setFixedHeight(48);
    auto *layout = new QHBoxLayout(bar);
    edtRaporAd = new QLineEdit(bar);
    edtRaporAd->setFixedWidth(200);
    dtpBas = new QDateEdit(bar);
    dtpBit = new QDateEdit(bar);
    for (QDateEdit *edit : {dtpBas, dtpBit}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    cmbAralik = new QComboBox(bar);
    // The choices come from a static function of the logic class, so the box and the logic share
    // one list of intervals.
    cmbAralik->addItems(TfrmRaporYonetici::intervalChoices());
    auto *kaydet = new QPushButton(QStringLiteral("Kaydet"), bar);
    auto *yeni = new QPushButton(QStringLiteral("Yeni Rapor"), bar);
    auto *sil = new QPushButton(QStringLiteral("Raporu Sil"), bar);
    layout->addWidget(new QLabel(QStringLiteral("Rapor Adı:"), bar));
    layout->addWidget(edtRaporAd);
    layout->addWidget(new QLabel(QStringLiteral("Başlangıç:"), bar));
    layout->addWidget(dtpBas);
    layout->addWidget(new QLabel(QStringLiteral("Bitiş:"), bar));
    layout->addWidget(dtpBit);
    layout->addWidget(new QLabel(QStringLiteral("Aralık:"), bar));
    layout->addWidget(cmbAralik);
    layout->addWidget(kaydet);
    layout->addWidget(yeni);
    layout->addWidget(sil);
    layout->addStretch(1);
    connect(kaydet, &QPushButton::clicked, this, &RaporYoneticiWindow::btnKaydetClick);
    connect(yeni, &QPushButton::clicked, this, &RaporYoneticiWindow::btnYeniRaporClick);
    connect(sil, &QPushButton::clicked, this, &RaporYoneticiWindow::btnRaporSilClick);
    return bar;
}

// Creates the column grid with its model and the row of buttons that act on the columns.
QWidget *RaporYoneticiWindow::buildColumnPanel()
{
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(boldLabel(QStringLiteral("Rapor Kolonları:"), panel));
    sgKolonlar = gridView(panel);
    // A view does not own the model it is given, so the grid is made the model's parent and the
    // two are freed together.
    m_columnsModel = new TextTableModel(sgKolonlar);
    sgKolonlar->setModel(m_columnsModel);
    layout->addWidget(sgKolonlar, 1);
    connect(sgKolonlar, &QTableView::clicked, this, [this](const QModelIndex &index) { sgKolonlarClick(index.row()); });
    auto *buttons = new QHBoxLayout;
    // Pairs each caption with its handler, so a new button needs just one more entry. connect
    // copies the member pointer, so the array may go out of scope when the function returns.
    const std::pair<QString, void (RaporYoneticiWindow::*)()> actions[] = {
        {QStringLiteral("Yeni Kolon"), &RaporYoneticiWindow::btnKolEkleClick},
        {QStringLiteral("Kolon Sil"), &RaporYoneticiWindow::btnKolSilClick},
        {QStringLiteral("▲ Yukari"), &RaporYoneticiWindow::btnKolYukariClick},
        {QStringLiteral("▼ Asagi"), &RaporYoneticiWindow::btnKolAsagiClick}};
    for (const auto &[caption, handler] : actions) {
        auto *button = new QPushButton(caption, panel);
        connect(button, &QPushButton::clicked, this, handler);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return panel;
}

// Lays out the editor from top to bottom: name, formula, channel reference, operators and
// constant, save, then the preview. The formula can be typed or put together with the insert
// buttons.
QWidget *RaporYoneticiWindow::buildEditorPanel()
{
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(boldLabel(QStringLiteral("Kolon Düzenleyici:"), panel));

    auto *nameRow = new QHBoxLayout;
    edtKolAd = new QLineEdit(panel);
    edtKolAd->setFixedWidth(240);
    nameRow->addWidget(new QLabel(QStringLiteral("Kolon Adı:"), panel));
    nameRow->addWidget(edtKolAd);
    nameRow->addStretch(1);
    layout->addLayout(nameRow);

    auto *formulaRow = new QHBoxLayout;
    edtFormul = new QLineEdit(panel);
    edtFormul->setMinimumWidth(420);
    edtFormul->setFont(QFont(QStringLiteral("Monospace"), 9));
    edtFormul->setStyleSheet(QStringLiteral("background-color: palette(tooltip-base);"));
    auto *temizle = new QPushButton(QStringLiteral("Temizle"), panel);
    connect(temizle, &QPushButton::clicked, this, &RaporYoneticiWindow::btnFormulTemizleClick);
    formulaRow->addWidget(new QLabel(QStringLiteral("Formül:"), panel));
    formulaRow->addWidget(edtFormul, 1);
    formulaRow->addWidget(temizle);
    layout->addLayout(formulaRow);

    auto *pickRow = new QHBoxLayout;
    cmbMeter = new QComboBox(panel);
    cmbMeter->setFixedWidth(200);
    cmbKanal = new QComboBox(panel);
    cmbKanal->setFixedWidth(280);
    auto *insertRef = new QPushButton(QStringLiteral("Formüle Ekle"), panel);
    // currentIndexChanged also fires when code changes the index: adding the first item to an
    // empty box moves it from -1 to 0. cmbMeterChange can therefore run without any action by the
    // user.
    connect(cmbMeter, &QComboBox::currentIndexChanged, this, &RaporYoneticiWindow::cmbMeterChange);
    connect(insertRef, &QPushButton::clicked, this, &RaporYoneticiWindow::btnInsertRefClick);
    pickRow->addWidget(new QLabel(QStringLiteral("Sayac:"), panel));
    pickRow->addWidget(cmbMeter);
    pickRow->addWidget(new QLabel(QStringLiteral("Kanal:"), panel));
    pickRow->addWidget(cmbKanal);
    pickRow->addWidget(insertRef);
    pickRow->addStretch(1);
    layout->addLayout(pickRow);

    auto *opRow = new QHBoxLayout;
    opRow->addWidget(new QLabel(QStringLiteral("Operatörler:"), panel));
    for (const QString &op : {QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("*"), QStringLiteral("/"),
                             QStringLiteral("("), QStringLiteral(")")}) {
        auto *button = new QPushButton(op, panel);
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
        button->setFixedWidth(32);
        // op is captured by value because the loop variable refers to a temporary list that is
        // gone after the loop; a captured reference would dangle by the time the button is
        // clicked.
        connect(button, &QPushButton::clicked, this, [this, op] { btnOpClick(op); });
        opRow->addWidget(button);
    }
    edtSabit = new QLineEdit(panel);
    edtSabit->setFixedWidth(80);
    auto *insertSabit = new QPushButton(QStringLiteral("Sabit Ekle"), panel);
    connect(insertSabit, &QPushButton::clicked, this, &RaporYoneticiWindow::btnInsertSabitClick);
    opRow->addWidget(new QLabel(QStringLiteral("Sabit:"), panel));
    opRow->addWidget(edtSabit);
    opRow->addWidget(insertSabit);
    opRow->addStretch(1);
    layout->addLayout(opRow);

    auto *saveRow = new QHBoxLayout;
    auto *saveButton = new QPushButton(QStringLiteral("Kolon Kaydet"), panel);
    QFont bold = saveButton->font();
    bold.setBold(true);
    saveButton->setFont(bold);
    connect(saveButton, &QPushButton::clicked, this, &RaporYoneticiWindow::btnKolKaydetClick);
    auto *hint = new QLabel(QStringLiteral("Not: [MeterId:c1] formatında referans girin. '+,-,*,/' ile '+/-' "
                                           "operasyonları yapılabilir."),
                            panel);
    hint->setStyleSheet(QStringLiteral("color: grey;"));
    saveRow->addWidget(saveButton);
    saveRow->addWidget(hint, 1);
    layout->addLayout(saveRow);

    auto *previewRow = new QHBoxLayout;
    auto *goster = new QPushButton(QStringLiteral("Raporu Göster"), panel);
    auto *excel = new QPushButton(QStringLiteral("Excel"), panel);
    connect(goster, &QPushButton::clicked, this, &RaporYoneticiWindow::btnGosterClick);
    connect(excel, &QPushButton::clicked, this, &RaporYoneticiWindow::btnExcelClick);
    previewRow->addWidget(goster);
    previewRow->addWidget(excel);
    previewRow->addWidget(boldLabel(QStringLiteral("Sonuç Önizleme:"), panel));
    previewRow->addStretch(1);
    layout->addLayout(previewRow);

    sgPreview = gridView(panel);
    // Owned by its grid, like the column model, and kept in a member so that later results can
    // replace the table without a new model.
    m_previewModel = new TextTableModel(sgPreview);
    sgPreview->setModel(m_previewModel);
    layout->addWidget(sgPreview, 1);
    return panel;
}
