#pragma once
// Why the shared settings folder cannot be made, in words for a box, with what a person can do
// where the rights are missing.

#include "system/shared_file.h"

#include <filesystem>
#include <string>

// 'The settings folder "<failed folder>" cannot be created: <reason>'; where the rights are
// missing, followed by '; either set XDG_CONFIG_DIRS to a folder of your own, for the controller
// and the proxy alike, or have an administrator create "<settings folder>" and let its users
// write in it'.
std::string settingsFolderFailure(const FolderFailure& failure,
                                  const std::filesystem::path& settingsFolder);
