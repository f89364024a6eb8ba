#pragma once

// The archive parts of both editions, as compiled in (or given by a test).

#include "game_res_file_info.h"

namespace kelvoy {

// The archive parts of both editions, as compiled in.
struct GameResCatalogue {
    GameResFileList cn;
    GameResFileList global;

    static const GameResCatalogue &Compiled();
};

} // namespace kelvoy
