#include "crypt/date_stamp.h"

#include <ctime>

#include "crypt/int_to_text.h"

STLString MakeDateStamp() {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    return "dt=" + IntToText(now, 10) + ",";
}
