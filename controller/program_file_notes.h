#pragma once
// What the tray says while the running proxy is kept because its program file cannot be started:
// the message of the log and the balloon, and the note of the status line and the tooltip, with
// what to do about it.

#include "controller/tray_notes.h"
#include "system/program_file.h"

#include <QString>

// Said once when the running proxy starts being kept.
QString keptProxyMessage(const QString& programFile, const ProgramFileState& state);

TrayNote keptProxyNote(const ProgramFileState& state);
