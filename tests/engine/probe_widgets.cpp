// Must fail to compile: the engine library has no widgets.
#include <QWidget>
#include "game_res_worker.h"

using namespace kelvoy;

int ProbeWidgets()
{
    return sizeof(QWidget) + sizeof(GameResWorker);
}
