/*
 * Turns the text of a settings file into a DropSettings, or into a reason for refusing it.
 * ReadDropSettings loads the file under a size limit and hands it to ParseDropSettings, which
 * splits each line at its first "=" and passes the pair to Apply. Apply takes the main names
 * itself and offers the others to the page, work and box functions in turn. Rules that join
 * several settings, and the default derived from per-hour, wait until the last line is read, since
 * lines may come in any order. Parsing stops at the first fault and leaves the settings half
 * filled.
 */
#include "drop/settings/drop_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "work/work_challenge.h"

namespace {

// The "\r" lets a file with CRLF line ends read like any other; std::getline has already taken the
// "\n".
const char kSpaces[] = " \t\r";

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(kSpaces);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

bool IsAbsolutePath(const std::string& path) {
    // The file is read as raw bytes, so a value can hold a NUL, at which a system call would cut
    // the path short.
    return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
}

bool IsLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsLocalPart(const std::string& part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
        return IsLetterOrDigit(c) || std::strchr(".!#$%&'*+/=?^_`{|}~-", c) != nullptr;
    });
}

bool IsDomain(const std::string& domain) {
    return !domain.empty() && domain.front() != '.' && domain.back() != '.' &&
           std::all_of(domain.begin(), domain.end(),
                       [](char c) { return IsLetterOrDigit(c) || c == '.' || c == '-'; });
}

// A whole number from `least` to `most` (at most 13 digits).
bool ParseWhole(const std::string& value, long long least, long long most, long long& number) {
    // Thirteen digits fit a long long with room to spare, so std::stoll below can neither overflow
    // nor throw. A sign is refused, while leading zeros pass: "0100" is 100.
    if (value.empty() || value.size() > 13 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // `number` is written before the bounds are tested, so it changes even when the answer is
    // false; with text that is no number it keeps the caller's value.
    number = std::stoll(value);
    return number >= least && number <= most;
}

std::string Range(const std::string& name, long long least, long long most) {
    return name + " must be a whole number from " + std::to_string(least) + " to " + std::to_string(most);
}

// The bounds of a conversation's box; false when `name` is none of them.
bool ApplyBoxSetting(const std::string& name, const std::string& value, DropSettings& settings,
                     std::string& fault) {
    // As in the work and page functions, the return value tells only whether the name is known; a
    // refused value shows in `fault`. The number is stored even then, which does no harm because
    // ParseDropSettings fails on a fault.
    long long number = 0;
    if (name == "replies-per-box") {
        if (!ParseWhole(value, 1, kLargestRepliesPerBox, number))
            fault = Range(name, 1, kLargestRepliesPerBox);
        settings.repliesPerBox = static_cast<long>(number);
    } else if (name == "bytes-per-box") {
        if (!ParseWhole(value, 1, kLargestBytesPerBox, number)) fault = Range(name, 1, kLargestBytesPerBox);
        settings.bytesPerBox = number;
    } else if (name == "keep-days") {
        if (!ParseWhole(value, 1, kLargestKeepDays, number)) fault = Range(name, 1, kLargestKeepDays);
        settings.keepDays = static_cast<long>(number);
    } else {
        return false;
    }
    return true;
}

// The settings of proof of work; false when `name` is none of them.
bool ApplyWorkSetting(const std::string& name, const std::string& value, DropSettings& settings,
                      std::string& fault) {
    long long number = 0;
    if (name == "work") {
        if (value != "on" && value != "off") fault = "work must be \"on\" or \"off\"";
        // Any word but "on" stores false, but one other than "off" has set `fault` as well.
        settings.work = value == "on";
    } else if (name == "work-base") {
        if (!ParseWhole(value, 1, static_cast<long long>(kMostWork), number))
            fault = Range(name, 1, static_cast<long long>(kMostWork));
        settings.curve.base = static_cast<uint64_t>(number);
    } else if (name == "work-rises-after") {
        // Zero is allowed here but not for work-doubles-every, whose least value is 1.
        if (!ParseWhole(value, 0, 100, number)) fault = Range(name, 0, 100);
        settings.curve.risesAfter = static_cast<long>(number);
    } else if (name == "work-doubles-every") {
        if (!ParseWhole(value, 1, 100, number)) fault = Range(name, 1, 100);
        settings.curve.doublesEvery = static_cast<long>(number);
    } else if (name == "per-hour-no-script") {
        if (!ParseWhole(value, 0, kLargestPerHour, number)) fault = Range(name, 0, kLargestPerHour);
        settings.perHourNoScript = static_cast<long>(number);
    } else {
        return false;
    }
    return true;
}

// A form page's address: a path on this server or an http(s) URL, without
// spaces or quotes, so that it stands whole in a link.
bool IsFormUrl(const std::string& url) {
    // rfind with position 0 can match only at the start, so these are prefix tests.
    const bool rooted =
        url.rfind("/", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    return rooted && std::none_of(url.begin(), url.end(), [](char c) {
               // Without the cast, bytes above 0x7f would be negative where char is signed and be
               // refused as control characters; with it, UTF-8 in a URL passes.
               return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' ||
                      c == 0x7f;
           });
}

// The settings of the drop's own pages; false when `name` is none of them.
bool ApplyPageSetting(const std::string& name, const std::string& value, AnswerPage& page,
                      std::string& fault) {
    if (name == "title") {
        if (value.empty()) fault = "title must not be empty";
        page.title = value;
    } else if (name == "contact") {
        page.contact = value;
    } else if (name == "form") {
        if (!IsFormUrl(value))
            fault =
                "form must be the form page's URL, a path starting with \"/\" or an http(s) URL, without "
                "spaces or quotes";
        page.form = value;
    } else {
        return false;
    }
    return true;
}

bool IsGroupNumber(const std::string& text) {
    // Nine digits, at most 999999999, fit an unsigned long and a 32-bit gid_t, so the std::stoul
    // calls on such text cannot throw.
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The group file's "name:password:number:members" line of `name`. The drop
// is linked statically, without the system's name services, so a group is
// looked up in /etc/group alone; a number is taken as it is.
bool GroupNumberOf(const std::string& name, gid_t& group) {
    std::ifstream file("/etc/group");
    std::string line;
    while (std::getline(file, line)) {
        const size_t first = line.find(':');
        // The whole first field must equal `name`: "staff" does not match a line for "staff2". An
        // /etc/group that cannot be opened gives no lines, and so no group.
        if (first == std::string::npos || line.compare(0, first, name) != 0) continue;
        const size_t second = line.find(':', first + 1);
        const size_t third = second == std::string::npos ? second : line.find(':', second + 1);
        if (third == std::string::npos) return false;
        // For "staff:x:50:ann" the colons stand at 5, 7 and 10, so this takes the 2 characters
        // from position 8, "50". The first line with the name decides: if its number is malformed,
        // the search ends without trying later lines.
        const std::string number = line.substr(second + 1, third - second - 1);
        if (!IsGroupNumber(number)) return false;
        group = static_cast<gid_t>(std::stoul(number));
        return true;
    }
    return false;
}

bool FindGroup(const std::string& value, gid_t& group) {
    // Up to nine digits are read as a number without a look at the group file, so a group whose
    // name is such digits cannot be reached by that name. Longer digit strings are looked up as
    // names.
    if (IsGroupNumber(value)) {
        group = static_cast<gid_t>(std::stoul(value));
        return true;
    }
    return !value.empty() && GroupNumberOf(value, group);
}

// A "#" that opens a value or follows a space in it could be meant as a
// comment or as part of the value: neither reading is guessed.
bool MayBeComment(const std::string& value) {
    return (!value.empty() && value[0] == '#') || value.find(" #") != std::string::npos ||
           value.find("\t#") != std::string::npos;
}

// Applies one "name = value"; returns the fault, or "" when it is taken.
std::string Apply(const std::string& name, const std::string& value, DropSettings& settings) {
    // Tested before the name is looked at, so it holds for every setting, contact and title
    // included: "a#b" passes, "a #b" does not.
    if (MayBeComment(value))
        return "a \"#\" at the start of a value or after a space in it reads as a comment: put comments on "
               "lines of their own";
    if (name == "key") {
        if (!IsAbsolutePath(value)) return "key must be the absolute path of the key file";
        settings.keyFile = value;
    } else if (name == "deliver") {
        // Only the first space or tab divides the value, so a folder's name may hold spaces:
        // "maildir /srv/my box" gives "/srv/my box". With no space at all `where` is empty and
        // both kinds are refused.
        const size_t space = value.find_first_of(" \t");
        const std::string how = value.substr(0, space);
        const std::string where = space == std::string::npos ? "" : Trimmed(value.substr(space));
        if (how == "maildir" && IsAbsolutePath(where)) {
            settings.delivery = DeliveryKind::kMaildir;
            settings.maildir = where;
        } else if (how == "mail" && IsPlainAddress(where)) {
            settings.delivery = DeliveryKind::kMail;
            settings.address = where;
        } else {
            return "deliver must be \"maildir /absolute/folder\" or \"mail local@domain\"";
        }
    } else if (name == "sender") {
        if (!IsPlainAddress(value)) return "sender must be a plain address, local@domain";
        settings.sender = value;
    } else if (name == "per-hour") {
        long long number = 0;
        if (!ParseWhole(value, 1, kLargestPerHour, number)) return Range(name, 1, kLargestPerHour);
        settings.perHour = static_cast<long>(number);
    } else if (name == "group") {
        gid_t group = 0;
        if (!FindGroup(value, group)) return "group must be a group of this system, by name or number";
        settings.group = group;
    } else if (name == "state") {
        if (!IsAbsolutePath(value)) return "state must be the absolute path of a folder";
        settings.stateDir = value;
    } else {
        std::string fault;
        // A function that does not know the name leaves `fault` empty, so the next one starts
        // clean. The first that knows it ends the chain, and its `fault`, empty or not, is the
        // answer.
        if (!ApplyPageSetting(name, value, settings.page, fault) &&
            !ApplyWorkSetting(name, value, settings, fault) && !ApplyBoxSetting(name, value, settings, fault))
            return "unknown name \"" + name + "\"";
        return fault;
    }
    return "";
}

std::string Missing(const std::map<std::string, size_t>& seen, const DropSettings& settings,
                    SettingsUse use) {
    // Compared only after the last line, because per-hour may follow per-hour-no-script in the
    // file. It stands before the return for kExpiry, so both uses check it.
    if (settings.perHourNoScript > settings.perHour)
        return "per-hour-no-script must not be more than per-hour (" + std::to_string(settings.perHour) + ")";
    if (use == SettingsUse::kExpiry) return "";
    // `seen` is asked rather than the settings, since `delivery` has a default and cannot show
    // that its line is absent.
    for (const char* name : {"key", "deliver", "state"})
        if (!seen.count(name)) return std::string("no \"") + name + "\" is set";
    if (settings.delivery == DeliveryKind::kMail && !seen.count("sender"))
        return "\"deliver = mail\" needs a \"sender\"";
    return "";
}

// A tenth of per-hour, rounded up, but never all of it.
long DefaultNoScriptShare(long perHour) {
    // For 60 this is min(6, 59) = 6 and for 61 it is 7. For 1 it is min(1, 0) = 0, which leaves
    // the single place to posts with scripts.
    return std::min((perHour + 9) / 10, perHour - 1);
}

}  // namespace

long ScriptShare(const DropSettings& settings) {
    // With the defaults this is 60 - 6 = 54. Parsed settings never make it negative, for Missing
    // refuses a larger share, but it is 0 when the two are equal.
    return settings.perHour - settings.perHourNoScript;
}

bool IsPlainAddress(const std::string& address) {
    const size_t at = address.find('@');
    if (at == std::string::npos || address[0] == '-') return false;
    // The split is at the first "@"; a second one falls into the domain, where IsDomain refuses
    // it.
    return IsLocalPart(address.substr(0, at)) && IsDomain(address.substr(at + 1));
}

bool ParseDropSettings(const std::string& text, DropSettings& settings, std::string& reason,
                       SettingsUse use) {
    settings = DropSettings();
    std::map<std::string, size_t> seen;
    std::istringstream lines(text);
    std::string line;
    for (size_t number = 1; std::getline(lines, line); ++number) {
        const std::string content = Trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        const std::string at = "line " + std::to_string(number) + ": ";
        // Later "=" signs belong to the value: "form = /f?a=b" sets form to "/f?a=b".
        const size_t equals = content.find('=');
        if (equals == std::string::npos) {
            reason = at + "expected \"name = value\"";
            return false;
        }
        const std::string name = Trimmed(content.substr(0, equals));
        const std::string value = Trimmed(content.substr(equals + 1));
        const std::string fault = Apply(name, value, settings);
        if (!fault.empty()) {
            reason = at + fault;
            return false;
        }
        // emplace leaves an existing entry alone, so seen[name] still gives the line of the first
        // setting. Apply has already overwritten the value by now, which is why a repeat must fail
        // the whole parse.
        if (!seen.emplace(name, number).second) {
            reason = at + "\"" + name + "\" is set again (first at line " + std::to_string(seen[name]) + ")";
            return false;
        }
    }
    // An explicit 0 is in `seen` and stands; only an absent line takes the default.
    if (!seen.count("per-hour-no-script")) settings.perHourNoScript = DefaultNoScriptShare(settings.perHour);
    reason = Missing(seen, settings, use);
    return reason.empty();
}

bool ReadDropSettings(const std::string& fileName, DropSettings& settings, std::string& reason,
                      SettingsUse use) {
    const std::string about = "settings file '" + fileName + "': ";
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        reason = about + std::strerror(errno);
        return false;
    }
    // One byte more than the limit is asked for, so a full buffer proves the file too large
    // without reading the rest. A shorter file merely ends the read early, which does not set
    // bad(), and gcount() gives its true length.
    std::string text(kLargestSettingsFile + 1, '\0');
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        reason = about + "cannot be read";
        return false;
    }
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > kLargestSettingsFile) {
        reason = about + "larger than " + std::to_string(kLargestSettingsFile) + " bytes";
        return false;
    }
    if (ParseDropSettings(text, settings, reason, use)) return true;
    reason = about + reason;
    return false;
}
