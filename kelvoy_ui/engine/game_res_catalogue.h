#pragma once

// The archive parts of both editions, as compiled in (or given by a test).

#include "game_res_file_info.h"

// The archive parts of both editions, as compiled in.
struct GameResCatalogue {
    GameResFileList cn;
    GameResFileList global;

    static const GameResCatalogue &Compiled();
};
