// Must compile: the engine library's own headers with QtCore.
#include <QObject>
#include "game_res_worker.h"

using namespace kelvoy;

int ProbeCore()
{
    return sizeof(QObject) + sizeof(GameResWorker);
}
