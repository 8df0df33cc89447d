/*
 * Lets the operator pick one connection from a list and gives its BagKey back to the caller.
 * Execute builds the dialog, runs it modally and turns the chosen position into a key. The grid's
 * rows carry their position plus one as the row key, so a choice made in a sorted or filtered view
 * still leads to the right element of the vector. Select button and double click share one path,
 * btnSecClick, which checks the row before it closes the dialog.
 */
#include "schedule/ui/baglanti_sec_dialog.h"
#include "platform/ui/header_fit.h"

#include "schedule/ui/chooser_table.h"
#include "util/lang_res.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

bool TfrmBaglantiSec::Execute(QWidget *parent, const std::vector<TBaglantiInfo> &ABaglantilar,
                              QString &ASelectedBagKey)
{
    // Cleared before anything else, so a caller that gets false holds an empty key and not one
    // from an earlier choice.
    ASelectedBagKey.clear();
    TfrmBaglantiSec dialog(parent, ABaglantilar);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const int index = dialog.selectedIndex();
    // The index was checked against the dialog's own copy of the rows; here it is checked against
    // the caller's vector, which is the one read next.
    if (index < 0 || index >= int(ABaglantilar.size()))
        return false;
    ASelectedBagKey = ABaglantilar[size_t(index)].BagKey;
    return true;
}

TfrmBaglantiSec::TfrmBaglantiSec(QWidget *parent, std::vector<TBaglantiInfo> rows)
    : QDialog(parent), m_rows(std::move(rows)),
      m_model(new ChooserRowsModel({QStringLiteral("#"), GetLangResText(108), GetLangResText(109),
                                    GetLangResText(110), GetLangResText(111), GetLangResText(112)},
                                   this)),
      m_proxy(new QSortFilterProxyModel(this))
{
    setWindowTitle(GetLangResText(103));
    setFixedSize(850, 450);
    QFont base(QStringLiteral("Segoe UI"), 9);
    setFont(base);

    auto *top = new QWidget(this);
    top->setFixedHeight(36);
    top->setAutoFillBackground(true);
    top->setStyleSheet(QStringLiteral("background-color: #E8E8E8;"));
    auto *heading = new QLabel(GetLangResText(104), top);
    QFont bold = base;
    bold.setPointSize(11);
    bold.setBold(true);
    heading->setFont(bold);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->addWidget(heading);

    std::vector<ChooserRowsModel::Row> modelRows;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const TBaglantiInfo &row = m_rows[i];
        // The key is the "#" shown, counted from 1: element 0 becomes "1" with key 1. btnSecClick
        // takes the 1 off again, so both places must change together.
        modelRows.push_back({{QString::number(i + 1), row.Tip, row.Detay, QString::number(row.AktifSay),
                              QString::number(row.ToplamSay), row.Sayaclar},
                             int(i + 1)});
    }
    m_model->setRows(std::move(modelRows));
    m_model->setNumericColumns({0, 3, 4}); // "#" and the two meter counts
    m_proxy->setSourceModel(m_model);
    m_table = createChooserTable(this, m_proxy, false);
    // The table comes with stretched columns, which ignore set widths, so the mode has to change
    // before the widths are applied. The last column then takes the room that is left.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const int widths[] = {35, 80, 220, 80, 80, 280};
    for (int c = 0; c < 6; ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_table->horizontalHeader()->setStretchLastSection(true);
    fitHeaderCaptions(m_table);
    QComboBox *find = createFindBox(this, m_proxy, QStringLiteral("Aranacak veri girin"));
    // The first row gets the focus at the start, so Enter on the default button confirms it
    // without a click.
    if (m_proxy->rowCount() > 0)
        m_table->setCurrentIndex(m_proxy->index(0, 0));

    auto *sec = new QPushButton(GetLangResText(105), this);
    QFont boldButton = base;
    boldButton.setBold(true);
    sec->setFont(boldButton);
    sec->setDefault(true);
    sec->setFixedSize(120, 28);
    auto *iptal = new QPushButton(GetLangResText(106), this);
    iptal->setFixedSize(120, 28);
    connect(sec, &QPushButton::clicked, this, [this] { btnSecClick(); });
    connect(iptal, &QPushButton::clicked, this, &TfrmBaglantiSec::btnIptalClick);
    connect(m_table, &QTableView::doubleClicked, this, [this] { btnSecClick(); });

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(sec);
    bottom->addWidget(iptal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(top);
    layout->addWidget(m_table, 1);
    layout->addWidget(find);
    layout->addLayout(bottom);
}

bool TfrmBaglantiSec::btnSecClick()
{
    const QModelIndex current = m_table->currentIndex();
    // The focused row is a proxy row: if sorting puts "#" 7 at the top, proxy row 0 has key 7 and
    // gives index 6. A row without a key gives -1 - 1 = -2, which the range test below refuses
    // like -1.
    const int index = current.isValid() ? keyOfProxyRow(*m_proxy, *m_model, current.row()) - 1 : -1;
    if (index < 0 || index >= int(m_rows.size())) {
        // The dialog stays open after the message, so the operator can choose again.
        showChooserMessage(this, GetLangResText(113));
        return false;
    }
    m_selectedIndex = index;
    accept();
    return true;
}

void TfrmBaglantiSec::btnIptalClick()
{
    // A cancelled dialog reports no index. Execute does not read it in that case, but
    // selectedIndex() is public.
    m_selectedIndex = -1;
    reject();
}
