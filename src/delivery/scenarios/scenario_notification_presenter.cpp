/*
 * Loads, edits, validates, stores and previews the notification settings of the selected scenario.
 * The form copy held here is the working state: edits land in it first, and the manager sees them
 * only on saving. Which controls are enabled is worked out from that form, the scenario half's
 * saved-data flag and the web switches. The preview reads the unsaved form and editors, so it
 * follows what is being typed.
 */
#include "delivery/postactions/scenario_settings_preview.h"
#include "delivery/scenarios/scenario_manager_presenter.h"
#include "schedule/scenarios/senaryo_manager.h"

// The "Bildirimler" half of the scenario manager presenter.

void ScenarioManagerPresenter::loadNotificationSettings()
{
    const TSenaryo *s = selectedScenario();
    // Without a selected scenario the form starts from the default action.
    m_form = formFromAksiyon(s ? s->Aksiyon() : DefaultSenaryoAksiyon());
}

void ScenarioManagerPresenter::updateNotificationControls()
{
    const ScenarioWebSwitches switches = m_hooks.webSwitches ? m_hooks.webSwitches() : ReadWebSwitches();
    // The result also depends on savedDataOnly from the scenario editors, so it goes stale when
    // either that flag or the form changes.
    m_enabled = updateScenarioSettingsControls(m_form, m_editors.savedDataOnly, switches);
}

void ScenarioManagerPresenter::editSettingsForm(const ScenarioSettingsForm &form, bool checkBoxChanged)
{
    m_form = form;
    // The form is stored before this test, so a text edit still reaches the preview.
    if (m_loading || !checkBoxChanged)
        return;
    // Defaults are written into m_form, not into the caller's form, so the window has to read
    // settingsForm() back. They go in first because the enabled state is computed from the same
    // form.
    fillDefaultTexts(m_form, defaultScenarioDataFolder(), defaultScenarioBulkFolder());
    updateNotificationControls();
}

bool ScenarioManagerPresenter::saveNotificationSettings()
{
    // The SMS box is never shown in this window; its stored values are
    // checked all the same.
    const QStringList messages = validateScenarioSettings(m_form);
    // Validation comes before normalizing, so a rejected form keeps the recipients exactly as
    // typed.
    if (!messages.isEmpty()) {
        tell(validationMessageText(messages));
        return false;
    }
    m_form.emailAlici = NormalizeRecipients(m_form.emailAlici, RecipientRule::Email);
    m_form.bulkMailAlici = NormalizeRecipients(m_form.bulkMailAlici, RecipientRule::Email);
    m_form.smsTelefon = NormalizeRecipients(m_form.smsTelefon, RecipientRule::Telephone);
    if (m_selectedId > 0) {
        const TSenaryo *s = m_manager.SenaryoById(m_selectedId);
        const TSenaryoAksiyon stored = s ? s->Aksiyon() : DefaultSenaryoAksiyon();
        m_manager.SaveAksiyon(m_selectedId, aksiyonFromForm(m_form, stored, defaultScenarioDataFolder(),
                                                            defaultScenarioBulkFolder()));
        say(QStringLiteral("Bildirim ayarları kaydedildi."));
    }
    refreshMain();
    say(QStringLiteral("Bildirim ayarları kaydedildi (doğrulandı)."));
    return true;
}

ScenarioManagerPresenter::PreviewTexts ScenarioManagerPresenter::preview() const
{
    const TSenaryo *s = selectedScenario();
    ScenarioPreviewContext context;
    context.scenarioName = m_editors.name;
    context.scenarioId = m_selectedId;
    context.now = m_hooks.now ? m_hooks.now() : QDateTime::currentDateTime();
    context.recipient = previewSampleRecipient(m_form.bulkMailAlici, m_form.emailAlici);
    context.meterCount = s ? s->SayacSay() : 0;
    // One serial number can stand for the scenario only when it has exactly one meter; with 0 or 2
    // meters the context keeps its default.
    if (s && s->SayacSay() == 1)
        context.serialNo = s->Sayaclar().front().Seri;
    // An index outside the list, such as -1, falls back to the first caption.
    context.periodText = scenarioPeriodCaptions().value(m_form.bulkDonemIndex, scenarioPeriodCaptions().first());
    return {ExpandPreview(m_form.emailKonu.trimmed(), context), ExpandPreview(m_form.smsMesajSablon.trimmed(), context),
            ExpandPreview(m_form.bulkSablon.trimmed(), context)};
}
