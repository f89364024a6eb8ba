#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The interface texts as the user must see them, written out here on their
// own so the tests do not read them back from the translation sources.
namespace expected {

struct Message {
    const char *key;
    const char *zh;
    const char *en;
};

inline QByteArray HelpTextZh()
{
    return QByteArray(
        "\n"
        "        1.本工具会尝试删除您本地游戏资源中被损坏的部分，在工具运行完成后，您可以在Pellwick启动器内，"
        "点击游戏详情页右下方的主按钮重试下载。重试下载只会下载被损坏的资源，而非全量下载。\n"
        "        2.由于可能存在的硬件问题，重试下载有可能会再次失败。如果再次失败，请您重复运行本修复工具并重试下载。\n"
        "        3.如果多次重复后仍然不能解决您的问题，请尝试更换至其他硬盘进行下载。\n"
        "        ");
}

inline QByteArray HelpTextEn()
{
    return QByteArray("\n"
                      "        1.This tool will attempt to delete the corrupted parts of your local game resources. "
                      "After the tool has finished running, please retry the download by clicking the main button "
                      "at the bottom right of the Game page in Orvex. The retry  download will only download the "
                      "corrupted resources, not the entire game.\n"
                      "        2.Due to potential hardware issues, the retry download might fail again. If it fails "
                      "again, please run this repair tool and retry the download again.\n"
                      "        3.If the issue persists after multiple attempts, please try downloading to a different "
                      "hard drive.\n"
                      "        ");
}

// The eleven messages of both catalogues, context "QMessageBox". The help
// text is compared separately, byte for byte.
inline const QVector<Message> &Messages()
{
    static const QVector<Message> rows = {
        {"about", "关于", "About"},
        {"about the tool", "工具详细说明", "Tool description"},
        {"check finished", "校验修复完成，请打开启动器继续重试",
         "Verification and repair completed, please open the launcher and try again"},
        {"exit", "退出", "Exit"},
        {"exit the tool", "退出校验工具", "Exit tool"},
        {"help", "帮助", "Help"},
        {"help content", nullptr, nullptr},
        {"help title", "启动器解压错误修复工具", "Launcher decompression error repair tool"},
        {"Dunmarrow", "Dunmarrow", "Dunmarrow"},
        {"log", "日志", "Log"},
        {"open log folder", "打开日志目录", "Open log folder"},
        {"summary game", "%1：完好 %2 个，损坏并已删除 %3 个，大小不符 %4 个（未处理：启动器可能仍在下载），缺失 %5 个",
         "%1: %2 parts intact, %3 removed as corrupt, %4 of another size (left alone: the launcher may still be "
         "downloading them), %5 missing"},
        {"summary removed", "%1：已删除分卷 %2；启动器将重新下载 %3 GB",
         "%1: removed parts %2; the launcher will download %3 GB again"},
        {"summary unchecked", "%1：%2 个分卷无法校验或删除，已保留；详见日志",
         "%1: %2 parts could not be checked or removed and were kept; see the log"},
        {"summary corrupt again", "%1：分卷 %2 此前已因损坏被删除，本次再次损坏",
         "%1: parts %2 were removed as corrupt before and are corrupt again"},
        {"summary check this machine",
         "重新下载后再次损坏，问题多半出在本机而非下载（内存、超频或磁盘）：请运行 Windows "
         "内存诊断，并检查磁盘（chkdsk）。",
         "A part downloaded anew and corrupt again points at this computer rather than the download (memory, an "
         "overclock, the disk): run Windows Memory Diagnostic and check the disk (chkdsk)."},
        {"summary nothing removed",
         "未发现损坏的分卷，启动器失败另有原因：请检查游戏所在磁盘的剩余空间，然后尝试启动器自带的修复功能。",
         "No corrupt part was found, so the launcher's failure has another cause: check the free space on the game's "
         "drive, then try the launcher's own repair."},
        {"summary no launcher data", "未找到游戏：没有启动器数据指向存在的游戏目录。查找位置：%1",
         "No game was found: no launcher data named an existing game folder. The tool looked in %1"},
        {"summary no app data", "未找到游戏：本系统没有可供查找的应用数据目录",
         "No game was found: this system has no application-data folder to look in"},
        {"progress speed", "%p% - %1/s", "%p% - %1/s"},
        {"progress time left", "%p% - %1/s - 剩余 %2", "%p% - %1/s - %2 left"},
        {"accessible progress", "校验进度", "Progress of the check"},
        {"accessible progress description", "校验已完成的比例；校验分卷时显示速度和剩余时间",
         "How much of the check is done; while parts are hashed, the speed and the time left"},
        {"accessible log", "校验日志", "Log of the check"},
        {"accessible log description", "校验的每一步，最后是结果摘要和后续建议",
         "Every step of the check, then a summary of what was found and what to do next"},
    };
    return rows;
}

inline const QString kZhCatalogue = QStringLiteral(":/translations/ui_zh_CN.qm");
inline const QString kEnCatalogue = QStringLiteral(":/translations/ui_en_US.qm");

} // namespace expected
