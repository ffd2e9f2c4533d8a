#include "drop/run_drop.h"

#include <cstdlib>
#include <ctime>
#include <iostream>

#include "common/globals.h"
#include "drop/answers/drop_texts.h"
#include "drop/answers/keeper_refusals.h"
#include "drop/boxes/acknowledgement.h"
#include "drop/boxes/box_copy.h"
#include "drop/boxes/box_expiry.h"
#include "drop/boxes/box_lock.h"
#include "drop/boxes/box_read.h"
#include "drop/boxes/box_reply.h"
#include "drop/boxes/box_store.h"
#include "drop/delivery/mail_delivery.h"
#include "drop/delivery/maildir_delivery.h"
#include "drop/delivery/maildir_parents.h"
#include "drop/message/submission.h"
#include "drop/settings/drop_key.h"
#include "drop/settings/drop_settings.h"
#include "drop/state/hourly_counter.h"
#include "drop/state/state_folder.h"
#include "drop/work/work_gate.h"
#include "form/cgi_request.h"
#include "form/within_memory.h"

namespace {

const char kSettingsVariable[] = "SCRIVLET_DROP_CONFIG";
const char kPackagedSettings[] = "/etc/scrivlet/drop.conf";

bool LoadSetup(DropSettings& settings, DropKey& key, std::string& reason) {
    const char* fileName = std::getenv(kSettingsVariable);
    if (fileName == nullptr || *fileName == '\0') {
        reason = std::string(kSettingsVariable) + " names no settings file";
        return false;
    }
    if (!ReadDropSettings(fileName, settings, reason) || !LoadDropKey(settings.keyFile, key, reason)) return false;
    reason = SetUpFolderFault(settings.stateDir);
    return reason.empty();
}

Answer Deliver(const DropSettings& settings, const std::string& message) {
    if (settings.delivery == DeliveryKind::kMail)
        return DeliverByMail(settings.sender, settings.address, message);
    Answer refusal;
    if (!MakeMaildirParents(settings.maildir, settings.group, refusal)) return refusal;
    return DeliverToMaildir(settings.maildir, settings.group, message);
}

// The counter a post counts against: with proof of work, posts that carry
// work and posts without scripts each have their own share of the hour.
HourlyCounter CounterFor(const DropSettings& settings, const Submission& submission) {
    if (!settings.work) return HourlyCounter(settings.stateDir, settings.perHour);
    if (submission.carriesWork) return HourlyCounter(settings.stateDir, ScriptShare(settings));
    return HourlyCounter(settings.stateDir, settings.perHourNoScript, "deliveries-no-script");
}

// Holds a place under the per-hour limit while the message is delivered and
// gives it back when delivery fails, or when its challenge was spent before.
// A kill in between leaves the place taken: the counter then exceeds what
// was delivered by at most the deliveries in flight, and those places leave
// it within the hour (drop/state/hourly_counter.h). Delivery itself is bounded in
// time (sendmail's bound), so the web server's limit never ends a working
// drop there.
Answer DeliverCounted(const DropSettings& settings, const DropKey& key, const Submission& submission,
                      const WorkChallenge* challenge, int64_t now) {
    HourlyCounter counter = CounterFor(settings, submission);
    long retryAfter = 0;
    std::string reason;
    switch (counter.Reserve(now, retryAfter, reason)) {
        case HourlyCounter::Outcome::kFailed:
            return NotSetUp("state folder: " + reason);
        case HourlyCounter::Outcome::kNoRoom:
            return NoRoom("state folder: " + reason);
        case HourlyCounter::Outcome::kFull: {
            Answer full = Refusal(429, kHourFull);
            full.retryAfter = retryAfter;
            return full;
        }
        case HourlyCounter::Outcome::kReserved:
            break;
    }
    const Answer spent = challenge ? SpendChallenge(settings, *challenge, now) : Answer();
    const Answer delivered = spent.status == 200 ? Deliver(settings, submission.message) : spent;
    if (delivered.status == 200) return Sent(key.line.id, submission.encryptedHere);
    if (!counter.Release(now, reason)) std::cerr << gProgramName << ": state folder: " << reason << std::endl;
    return delivered;
}

// The visitor writing back: delivered as any message once the read secret
// opens the box, which it then renews. The box's shared lock is held from
// the check to the renewal, so that expiry, which takes the exclusive lock
// and looks at the box's time again under it, never takes away a box that
// a follow-up is renewing.
Answer WriteBack(const DropSettings& settings, const DropKey& key, const Submission& submission,
                 const WorkChallenge* challenge, int64_t now) {
    if (!OpensBox(settings.stateDir, submission.box.id, submission.read))
        return Refusal(404, kNoConversation);
    const LockedBox locked(BoxFolder(settings.stateDir, submission.box.id), LockedBox::Mode::kShared);
    if (locked.Error() != 0) return Refusal(404, kNoConversation);
    const Answer delivered = DeliverCounted(settings, key, submission, challenge, now);
    if (delivered.status == 200) RenewBox(settings.stateDir, submission.box.id);
    return delivered;
}

// A conversation's box is made before the message is delivered, so that a
// box ID that is taken delivers nothing, and goes again when the message is
// not delivered.
Answer DeliverWithBox(const DropSettings& settings, const DropKey& key, const Submission& submission,
                      const WorkChallenge* challenge, int64_t now) {
    if (submission.writesBack) return WriteBack(settings, key, submission, challenge, now);
    if (!submission.startsConversation) return DeliverCounted(settings, key, submission, challenge, now);
    const std::string acknowledgement = AcknowledgementMessage(submission.box.publicHex, now);
    if (acknowledgement.empty()) return Refusal(500, kNotEncrypted);
    const Answer created = CreateBox(settings.stateDir, settings.group, submission.box, acknowledgement);
    if (created.status != 200) return created;
    const Answer delivered = DeliverCounted(settings, key, submission, challenge, now);
    if (delivered.status != 200) RemoveBox(settings.stateDir, submission.box.id);
    return delivered;
}

// A post: with proof of work on, one that carries work is checked first.
Answer Post(const DropSettings& settings, const DropKey& key, const Submission& submission) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (!settings.work || !submission.carriesWork)
        return DeliverWithBox(settings, key, submission, nullptr, now);
    WorkChallenge challenge;
    const Answer checked = CheckWork(settings, submission, now, challenge);
    if (checked.status != 200) return checked;
    return DeliverWithBox(settings, key, submission, &challenge, now);
}

// `settings` keeps what was read of the settings, for the answer's page.
Answer Handle(DropSettings& settings) {
    if (MethodOf(std::getenv("REQUEST_METHOD")) != RequestMethod::kPost) return Refusal(405, kNotPost);
    DropKey key;
    std::string reason;
    if (!LoadSetup(settings, key, reason)) return NotSetUp(reason);
    ExpireBoxes(settings.stateDir, settings.keepDays, static_cast<int64_t>(std::time(nullptr)),
                kEntriesReadPerRequest, kBoxesRemovedPerRequest);
    const Submission submission = ReadSubmission(std::getenv("CONTENT_LENGTH"), key);
    if (!submission.accepted) return submission.refusal;
    if (submission.readsBox) {
        Answer read = ReadBox(settings.stateDir, submission.box.id, submission.read);
        read.readsBack = !read.isConversation;
        return read;
    }
    if (submission.keepsCopy) {
        Answer kept = StoreCopy(settings, submission.box.id, submission.read, submission.copy,
                                submission.firstCopy ? EntryPlace::kOpening : EntryPlace::kNext);
        kept.keepsCopy = true;
        return kept;
    }
    if (submission.repliesToBox) {
        Answer stored = StoreReply(settings, submission.box.id, submission.token, submission.message);
        stored.anyOrigin = true;
        return stored;
    }
    if (submission.asksForChallenge)
        return ChallengeAnswer(settings, static_cast<int64_t>(std::time(nullptr)));
    return Post(settings, key, submission);
}

}  // namespace

int RunDrop() {
    const bool json = WantsJson(std::getenv("HTTP_ACCEPT"));
    DropSettings settings;
    const Answer answer =
        WithinMemory([&settings] { return Handle(settings); }, [] { return Refusal(500, kNoMemory); });
    WriteAnswer(std::cout, answer, json, settings.page);
    return answer.status == 200 ? 0 : 1;
}

int RunExpiry() {
    const char* named = std::getenv(kSettingsVariable);
    const std::string fileName = named != nullptr && *named != '\0' ? named : kPackagedSettings;
    DropSettings settings;
    std::string reason;
    if (!ReadDropSettings(fileName, settings, reason, SettingsUse::kExpiry)) {
        std::cerr << gProgramName << ": " << reason << std::endl;
        return 1;
    }
    // A drop not set up yet keeps no conversations.
    if (settings.stateDir.empty()) return 0;
    ExpireBoxes(settings.stateDir, settings.keepDays, static_cast<int64_t>(std::time(nullptr)), -1, -1);
    return 0;
}
