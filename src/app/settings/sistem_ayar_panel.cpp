/*
 * Builds a scrollable form of check boxes and edits for the settings that SistemAyarController
 * holds. The constructor lays out the rows and connects the signals; after that, settings come in
 * through showSettings and go back through values() to SaveSistemAyar. A save passes the whole
 * set, whichever control caused it. m_filling keeps the two directions apart, so that filling the
 * controls does not save what was just loaded.
 */
#include "app/settings/sistem_ayar_panel.h"

#include "app/settings/sistem_ayar_controller.h"
#include "util/lang_res.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

// The controller is kept by reference and must outlive the panel.
SistemAyarPanel::SistemAyarPanel(SistemAyarController &controller, QWidget *parent)
    : QScrollArea(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("FSysAyarHost"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);

    auto *body = new QWidget(this);
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(20);
    grid->setColumnMinimumWidth(0, 140);
    grid->setColumnStretch(2, 1);
    int row = 0;
    // This helper and the next share the row counter, so the order of the calls below is the order
    // on screen. They capture the constructor's locals by reference and must not be kept beyond
    // it. The signal is clicked and not toggled because setChecked does not emit clicked: filling
    // the boxes does not reach SistemAyarCheckClick.
    const auto check = [&](const char *name, const QString &text, int indent) {
        auto *box = new QCheckBox(text, body);
        box->setObjectName(QLatin1String(name));
        auto *line = new QHBoxLayout;
        line->addSpacing(indent);
        line->addWidget(box);
        line->addStretch(1);
        grid->addLayout(line, row, 0, 1, 3);
        ++row;
        connect(box, &QCheckBox::clicked, this, &SistemAyarPanel::SistemAyarCheckClick);
        return box;
    };
    const auto edit = [&](const char *name, const QString &caption, bool masked) {
        auto *label = new QLabel(caption, body);
        auto *line = new QLineEdit(body);
        line->setObjectName(QLatin1String(name));
        line->setMinimumWidth(175);
        if (masked)
            line->setEchoMode(QLineEdit::Password);
        // With a buddy set, a mnemonic in the caption moves the focus to the edit.
        label->setBuddy(line);
        grid->addWidget(label, row, 0);
        grid->addWidget(line, row, 1);
        ++row;
        // editingFinished comes on Return or loss of focus, not on each key, so typing alone saves
        // nothing.
        connect(line, &QLineEdit::editingFinished, this, &SistemAyarPanel::SistemAyarEditExit);
        return line;
    };

    grid->addWidget(heading(GetLangResText(458), body), row++, 0, 1, 2);
    m_chkEpostaEtkin = check("FChkEpostaEtkin", GetLangResText(431) + QLatin1Char(' ') + GetLangResText(270), 0);
    m_edtSmtpServerName = edit("FEdtSmtpServerName", GetLangResText(461), false);
    m_edtSmtpServerPort = edit("FEdtSmtpServerPort", GetLangResText(462), false);
    m_edtSmtpServerUser = edit("FEdtSmtpServerUser", GetLangResText(463), false);
    m_edtSmtpServerPassword = edit("FEdtSmtpServerPassword", GetLangResText(464), true);
    m_edtSmtpAuthType = edit("FEdtSmtpAuthType", GetLangResText(465), false);
    m_edtSmtpFromAddress = edit("FEdtSmtpFromAddress", QStringLiteral("Gonderen e-posta"), false);
    m_chkSmtpTls = check("FChkSmtpTls", QStringLiteral("SMTP TLS"), 0);
    grid->addWidget(heading(GetLangResText(460), body), row++, 0, 1, 2);
    m_chkWebEtkin = check("FChkWebEtkin", GetLangResText(473), 0);
    m_chkBulkRaporEtkin = check("FChkBulkRaporEtkin", GetLangResText(474), 20);
    m_chkDocExportEtkin = check("FChkDocExportEtkin", GetLangResText(475), 20);
    m_edtWebServerUrl = edit("FEdtWebServerUrl", GetLangResText(471), false);
    m_edtWebApiKey = edit("FEdtWebApiKey", GetLangResText(472), true);
    // Two headings, five check boxes and eight edits have taken rows 0 to 14, so row is 15 here.
    // This empty row takes the spare height and keeps the form at the top.
    grid->setRowStretch(row, 1);
    setWidget(body);

    // The signal brings later loads only; the direct call after it shows what the controller holds
    // already.
    connect(&m_controller, &SistemAyarController::loaded, this,
            [this] { showSettings(m_controller.settings()); });
    showSettings(m_controller.settings());
}

MailSettings SistemAyarPanel::values() const
{
    // Edits are read whether they are enabled or not, so a save with e-mail switched off still
    // carries the server texts. The port is passed on as typed, with no check here.
    MailSettings s;
    s.emailEtkin = m_chkEpostaEtkin->isChecked();
    s.serverName = m_edtSmtpServerName->text();
    s.serverPort = m_edtSmtpServerPort->text();
    s.serverUser = m_edtSmtpServerUser->text();
    s.serverPassword = m_edtSmtpServerPassword->text();
    s.authType = m_edtSmtpAuthType->text();
    s.fromAddress = m_edtSmtpFromAddress->text();
    s.useTls = m_chkSmtpTls->isChecked();
    s.webEtkin = m_chkWebEtkin->isChecked();
    s.bulkRaporEtkin = m_chkBulkRaporEtkin->isChecked();
    s.docExportEtkin = m_chkDocExportEtkin->isChecked();
    s.webServerUrl = m_edtWebServerUrl->text();
    s.webApiKey = m_edtWebApiKey->text();
    return s;
}

void SistemAyarPanel::showSettings(const MailSettings &s)
{
    // Disabling the edit that has the focus moves the focus away, which can emit editingFinished;
    // the flag keeps that from saving during the fill.
    m_filling = true;
    m_chkEpostaEtkin->setChecked(s.emailEtkin);
    m_chkWebEtkin->setChecked(s.webEtkin);
    m_chkBulkRaporEtkin->setChecked(s.bulkRaporEtkin);
    m_chkDocExportEtkin->setChecked(s.docExportEtkin);
    m_edtSmtpServerName->setText(s.serverName);
    m_edtSmtpServerPort->setText(s.serverPort);
    m_edtSmtpServerUser->setText(s.serverUser);
    m_edtSmtpServerPassword->setText(s.serverPassword);
    m_edtSmtpAuthType->setText(s.authType);
    m_edtSmtpFromAddress->setText(s.fromAddress);
    m_chkSmtpTls->setChecked(s.useTls);
    m_edtWebServerUrl->setText(s.webServerUrl);
    m_edtWebApiKey->setText(s.webApiKey);
    // Must come after the fills: it judges what the controls hold, not the settings passed in.
    UpdateSistemAyarStates();
    m_filling = false;
}

void SistemAyarPanel::UpdateSistemAyarStates()
{
    const bool smtp = SistemAyarController::smtpEditsEnabled(values());
    for (QLineEdit *line : {m_edtSmtpServerName, m_edtSmtpServerPort, m_edtSmtpServerUser, m_edtSmtpServerPassword,
                            m_edtSmtpAuthType})
        line->setEnabled(smtp);
}

void SistemAyarPanel::SistemAyarEditExit()
{
    if (!m_filling)
        m_controller.SaveSistemAyar(values());
}

void SistemAyarPanel::SistemAyarCheckClick()
{
    UpdateSistemAyarStates();
    if (!m_filling)
        m_controller.SaveSistemAyar(values());
}
