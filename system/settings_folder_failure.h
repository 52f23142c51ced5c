#pragma once
// Why the shared settings folder cannot be made, in words for a box, with what a person can do
// where the rights are missing.

#include "system/shared_file.h"

#include <filesystem>
#include <string>

// 'The settings folder "<failed folder>" cannot be created: <reason>'; where the rights are
// missing, followed by '; either set XDG_CONFIG_DIRS to a folder of your own, for the controller
// and the proxy alike, or have an administrator create "<settings folder>" writable by all its
// users and not sticky (mode 0777, not 1777)': each save replaces the settings file, and in a
// sticky folder a user may replace only that user's own files.
std::string settingsFolderFailure(const FolderFailure& failure,
                                  const std::filesystem::path& settingsFolder);
