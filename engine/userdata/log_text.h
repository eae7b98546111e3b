// Outside text shown in a log line: quoted, with control bytes written as \xNN so that no text can
// end or forge a line.
#pragma once

#include <string>

std::string QuotedForLog(const std::string& text);
