// Where the program's resources (skin, font, manual, cursors) live: the folder
// named by $ZQ_VEXEL_RESOURCES when it is set and not empty, else "resources"
// beside the running executable ("./resources" when the executable's path is
// unknown). Trailing slashes are dropped (the root stays "/"). Read afresh on
// every call; any thread (the environment must not change meanwhile).
#pragma once

#include <string>

std::string BASE_ResourceFolder();
