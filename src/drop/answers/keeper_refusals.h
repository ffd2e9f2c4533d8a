// Refusals whose reason is for the drop's keeper: the reason goes to
// standard error (the web server's error log), the answer says only what a
// sender can act on.
#pragma once

#include <string>

#include "drop/answers/answer.h"

// 500 "This drop cannot take messages at the moment."
Answer NotSetUp(const std::string& reason);
// 507: a full disk or quota is no fault of the setup; the sender may try
// again.
Answer NoRoom(const std::string& reason);
