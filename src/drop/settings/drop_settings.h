// The drop's settings file: one "name = value" a line, and blank lines and
// comments: lines whose first character other than a space is "#". A value
// may hold "#" inside a word, but a "#" at its start or after a space or tab
// in it is refused, for it reads as a comment after the value. Names: key,
// deliver ("maildir DIR" or "mail ADDRESS"), sender, per-hour (default 60),
// state, and for the drop's own HTML pages title (default "Scrivlet"),
// contact (default none) and form (the form page's URL, default
// "/scrivlet/"). Paths are absolute; addresses are plain "local@domain"
// without spaces, quotes or angle brackets, so that they are safe in a mail
// header and on a command line. group (a group's name or number, none by
// default) shares a maildir with the recipients in that group
// (drop/delivery/maildir_delivery.h); the drop's user must be in it too.
//
// Proof of work (drop/work/work_level.h): work ("on", the default, or "off"),
// work-base (default 700000 hashes), work-rises-after (percent, default
// 20), work-doubles-every (percent, default 5), and per-hour-no-script, the
// share of per-hour for posts without scripts, which carry no work (0 to
// per-hour; default a tenth of per-hour rounded up, but never all of it).
// Posts with scripts take the rest. With work off every post is counted
// against per-hour alike.
//
// Conversations (drop/boxes/box_store.h): replies-per-box, the most messages a
// box holds, the drop's acknowledgement included (1 to 1000, default 100),
// and bytes-per-box, the most bytes of those messages together (1 to
// 1073741824, default 10485760), and keep-days, the days a box is kept
// after its last message or reply (1 to 3650, default 90).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "drop/answers/answer.h"
#include "drop/work/work_level.h"

enum class DeliveryKind { kMaildir, kMail };

struct DropSettings {
    std::string keyFile;
    DeliveryKind delivery = DeliveryKind::kMaildir;
    std::string maildir;         // for kMaildir
    std::string address;         // for kMail
    std::optional<gid_t> group;  // for kMaildir: the group that reads it
    std::string sender;
    long perHour = 60;
    std::string stateDir;
    AnswerPage page;
    bool work = true;
    WorkCurve curve;
    long perHourNoScript = 0;  // set from per-hour when not given
    long repliesPerBox = 100;
    long long bytesPerBox = 10485760;
    long keepDays = 90;
};

// The messages an hour takes with scripts: per-hour less the share without.
long ScriptShare(const DropSettings& settings);

// The largest settings file read, and the largest per-hour limit: the
// counter keeps one line per delivery of the last hour.
const size_t kLargestSettingsFile = 65536;
const long kLargestPerHour = 100000;
const long kLargestRepliesPerBox = 1000;
const long long kLargestBytesPerBox = 1073741824;
const long kLargestKeepDays = 3650;

// What the settings are read for: the drop, which needs key, deliver and
// state, or its expiry ("scrivlet-drop --expire"), which needs none of
// them, for a drop whose keeper has not set it up yet keeps no
// conversations (its stateDir is then ""). Every line is checked alike.
enum class SettingsUse { kDrop, kExpiry };

// Reads the settings from `text`. On a fault returns false with the reason
// (naming the line) in `reason`.
bool ParseDropSettings(const std::string& text, DropSettings& settings, std::string& reason,
                       SettingsUse use = SettingsUse::kDrop);

// Reads the named file and parses it; the reason names the file.
bool ReadDropSettings(const std::string& fileName, DropSettings& settings, std::string& reason,
                      SettingsUse use = SettingsUse::kDrop);

// A plain mail address: local part and domain of letters, digits and
// ".!#$%&'*+/=?^_`{|}~-", the domain without the specials; never starting
// with "-".
bool IsPlainAddress(const std::string& address);
