#pragma once

#include <array>
#include <string_view>

// The statements that create the main database "kivodb32.dbz" and the outbox
// file "weboutbox.db". Every object is created with IF NOT EXISTS, so running
// a statement again changes nothing. The column upgrades of older files are
// listed in schema_upgrades.h.
namespace schema {

// Tables of the main database.
extern const std::string_view kCreateMeter;
extern const std::string_view kCreateMeterData;
extern const std::string_view kCreateMeterLog;
extern const std::string_view kCreateMeterRL;
extern const std::string_view kCreateOsfData;
extern const std::string_view kCreateMeterDataExt;
// `MeterTable` of an existing file (ObisGrup VARCHAR(30)) and of a new one
// (VARCHAR(60)); the width is not enforced, both hold the same values.
extern const std::string_view kCreateMeterTableExisting;
extern const std::string_view kCreateMeterTableNew;
extern const std::string_view kCreateMeterEvent;
extern const std::string_view kCreateReadNotification;
extern const std::string_view kCreateMeterProfilKanal;
extern const std::string_view kCreateMeterProfileConfig;
extern const std::string_view kCreateEkranObis;
extern const std::string_view kCreateEkranSayac;
extern const std::string_view kCreateMeterDisplay;
extern const std::string_view kCreateOtoOkumaJob;
extern const std::string_view kCreateSenaryo;
extern const std::string_view kCreateSenaryoSayac;
extern const std::string_view kCreateDeliveryMark;
extern const std::string_view kCreateOkumaKural;
extern const std::string_view kCreateSenaryoAksiyon;
extern const std::string_view kCreateRapor;
extern const std::string_view kCreateRaporKolon;
extern const std::string_view kCreateRecoveryQueue;

// Indexes of the main database.
extern const std::string_view kCreateIdxSsUnique;
extern const std::string_view kCreateIdxOkUnique;
extern const std::string_view kCreateIdxMeMeter;
extern const std::string_view kCreateIdxMeUnique;
extern const std::string_view kCreateIdxRnMeter;
// The newest index value of a meter and group key, the current value before
// the history rows of the same time (the watch screen's cells).
extern const std::string_view kCreateIdxMtGroup;
extern const std::string_view kCreateIdxRecoveryQueuePending;
extern const std::string_view kCreateIdxRecoveryQueueMeter;
// The group rows by their key: a rebuild of the reading groups looks up one
// row per group.
extern const std::string_view kCreateIdxOojKey;

// Triggers that delete a meter's rows before the meter itself.
extern const std::string_view kCreateDeleteDataTrigger;
extern const std::string_view kCreateDeleteOsfTrigger;
extern const std::string_view kCreateDeleteEventTrigger;
extern const std::string_view kCreateDeleteDataExtTrigger;
extern const std::string_view kCreateDeleteMeterTableTrigger;
extern const std::string_view kCreateDeleteMeterDisplayTrigger;
// A meter with load-profile rows or a log row could not be deleted at all
// while `MeterData` and `MeterLog` neither cascade nor had a trigger.
extern const std::string_view kCreateDeleteMeterDataTrigger;
extern const std::string_view kCreateDeleteMeterLogTrigger;

// The outbox file: table and indexes.
extern const std::string_view kCreateWebOutbox;
extern const std::string_view kCreateIdxWebOutboxPending;
extern const std::string_view kCreateIdxWebOutboxDedupe;
inline constexpr std::array<const std::string_view *, 3> kOutboxStatements{
    &kCreateWebOutbox, &kCreateIdxWebOutboxPending, &kCreateIdxWebOutboxDedupe};

} // namespace schema
