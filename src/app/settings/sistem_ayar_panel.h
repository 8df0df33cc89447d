#pragma once

#include "app/settings/mail_settings.h"

#include <QScrollArea>

class QCheckBox;
class QLineEdit;
class SistemAyarController;

// The delivery settings panel of the System tab ("Sistem Ayarları"): the
// e-mail server, the web switches, the web server's address and key. A thin
// view over SistemAyarController: leaving an edit or clicking a check box
// saves. The password and the API key are shown masked.
class SistemAyarPanel final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SistemAyarPanel)

public:
    SistemAyarPanel(SistemAyarController &controller, QWidget *parent = nullptr);

    // What the controls hold now.
    MailSettings values() const;
    // The settings to the controls, then the enabled states.
    void showSettings(const MailSettings &settings);
    // The SMTP edits take input only while e-mail is on (their values stay).
    void UpdateSistemAyarStates();

    QLineEdit *urlEdit() const { return m_edtWebServerUrl; }
    QLineEdit *apiKeyEdit() const { return m_edtWebApiKey; }
    QLineEdit *passwordEdit() const { return m_edtSmtpServerPassword; }
    QLineEdit *serverNameEdit() const { return m_edtSmtpServerName; }
    QCheckBox *emailCheck() const { return m_chkEpostaEtkin; }
    QCheckBox *webCheck() const { return m_chkWebEtkin; }

private:
    void SistemAyarEditExit();
    void SistemAyarCheckClick();

    SistemAyarController &m_controller;
    QCheckBox *m_chkEpostaEtkin = nullptr;
    QLineEdit *m_edtSmtpServerName = nullptr;
    QLineEdit *m_edtSmtpServerPort = nullptr;
    QLineEdit *m_edtSmtpServerUser = nullptr;
    QLineEdit *m_edtSmtpServerPassword = nullptr;
    QLineEdit *m_edtSmtpAuthType = nullptr;
    QLineEdit *m_edtSmtpFromAddress = nullptr;
    QCheckBox *m_chkSmtpTls = nullptr;
    QCheckBox *m_chkWebEtkin = nullptr;
    QCheckBox *m_chkBulkRaporEtkin = nullptr;
    QCheckBox *m_chkDocExportEtkin = nullptr;
    QLineEdit *m_edtWebServerUrl = nullptr;
    QLineEdit *m_edtWebApiKey = nullptr;
    bool m_filling = false;
};
