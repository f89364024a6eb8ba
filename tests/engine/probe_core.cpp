// Must compile: the engine library's own headers with QtCore.
#include <QObject>
#include "game_res_worker.h"

int ProbeCore()
{
    return sizeof(QObject) + sizeof(GameResWorker);
}
