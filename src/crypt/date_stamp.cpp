/*
 * Writes the current time in seconds as decimal text between the format's two marks.
 */
#include "crypt/date_stamp.h"

#include <ctime>

#include "crypt/int_to_text.h"
#include "format/message_format.h"

STLString MakeDateStamp() {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    return kDateStampPrefix + IntToText(now, 10) + kDateStampEnd;
}
