/*
 * Supplies the expected Chinese and English texts that the catalogue tests compare with the
 * compiled catalogues. Two static tables pair a lookup key with its text in each language, one for
 * plain messages and one for messages that depend on a count, while the long help texts come from
 * functions of their own. The link between them is the "help content" row, whose null texts tell
 * the reader of the table to call HelpTextZh or HelpTextEn instead. The tests decode the char data
 * as UTF-8, and the definitions are inline so that several sources can include the header.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The interface texts as the user must see them, written out here on their
// own so the tests do not read them back from the translation sources.
namespace expected {

// A row of the plain table. The pointers refer to string literals, which live as long as the
// program, so rows can be copied freely and nothing is released. The fields are filled by
// position, key, zh, en; swapped languages would still compile and show up only as failing
// comparisons.
struct Message {
    // The source text handed to the lookup. It must match the catalogue exactly, letter case
    // included: "about" is a key, "About" is not.
    const char *key;
    // Null marks the help text. message_data looks at this field alone to decide, so zh and en
    // must be null together; a null en beside a set zh would be taken as an empty expected text.
    const char *zh;
    // Place markers such as %1 stay in the text, because the lookup does not fill them in and the
    // comparison is made on the raw message.
    const char *en;
};

// Returned as bytes because helpTextBytes compares it byte for byte. The text starts with a line
// feed, has three numbered items that each end in one, and closes with eight blanks and no line
// feed, so splitting it at line feeds gives five pieces.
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
    // The compiler joins the adjacent literals without adding anything, so a piece that breaks off
    // between two words must end in the blank that separates them. The two blanks in "retry
    // download" belong to the text, and helpTextDoubleBlank looks for them; tidying them up would
    // break that test and the byte comparison.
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

// The messages without plural forms of both catalogues, context "QMessageBox". The help
// text is compared separately, byte for byte.
inline const QVector<Message> &Messages()
{
    // Built once, on the first call, and shared from then on. A new row gives two tests, one per
    // language, without further code. Markers must carry the same numbers in both languages, since
    // QString::arg goes by number and not by position. The "%p%" of the progress rows is the
    // percentage marker of QProgressBar's format; QString::arg passes over it because no digit
    // follows the percent sign.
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
        {"summary game", "%1：%2", "%1: %2"},
        {"summary separator", "，", ", "},
        {"summary kept in use",
         "%1：分卷 %2 已损坏，但系统拒绝删除（%3）：启动器可能仍打开着它。请关闭启动器后重新运行 "
         "Dunmarrow，或手动删除：%4",
         "%1: part %2 is corrupt, but the system refused to remove it (%3): the launcher may still have it open. Close "
         "the launcher and run Dunmarrow again, or delete it by hand: %4"},
        {"summary kept access denied",
         "%1：分卷 %2 已损坏，但系统拒绝删除（%3）：游戏目录不属于当前用户。请以该目录所有者的身份运行 "
         "Dunmarrow，或手动删除：%4",
         "%1: part %2 is corrupt, but the system refused to remove it (%3): the game folder is not this user's. Run "
         "Dunmarrow as the user who owns the folder, or delete it by hand: %4"},
        {"summary kept refused", "%1：分卷 %2 已损坏，但系统拒绝删除（%3）。请手动删除：%4",
         "%1: part %2 is corrupt, but the system refused to remove it (%3). Delete it by hand: %4"},
        {"summary unopened", "%1：分卷 %2 无法打开（%3），已保留：请关闭启动器后重新运行 Dunmarrow",
         "%1: part %2 could not be opened (%3) and was kept: close the launcher and run Dunmarrow again"},
        {"summary read error", "%1：分卷 %2 无法读取（%3），已保留：请检查磁盘",
         "%1: part %2 could not be read (%3) and was kept: check the disk"},
        {"summary changed", "%1：分卷 %2 在校验时被改动，已保留：启动器可能仍在写入。请关闭启动器后重新运行 Dunmarrow",
         "%1: part %2 changed while it was checked and was kept: the launcher may still be writing it. Close the "
         "launcher and run Dunmarrow again"},
        {"summary unconfirmed", "%1：分卷 %2 已保留：%3", "%1: part %2 was kept: %3"},
        {"summary unchecked part", "%1：分卷 %2 无法校验，已保留；详见日志",
         "%1: part %2 could not be checked and was kept; see the log"},
        {"summary other size", "%1：分卷 %2 大小为 %3，应为 %4：仍在下载，或属于其他版本；未处理",
         "%1: part %2 is %3, not %4: still downloading, or from another version; left alone"},
        {"summary bytes", "%1 字节", "%1 bytes"},
        {"summary other version", "%1：此目录中是 %2 版本的分卷；本 Dunmarrow 只认识 %3 版本的分卷",
         "%1: this folder holds version %2's parts; this Dunmarrow knows %3's"},
        {"summary space", "%1 所在磁盘剩余 %2；启动器需重新下载 %3，解压也需要空间",
         "The drive of %1 has %2 free; the launcher must download %3 again, and unpacking needs room too"},
        {"summary space short", "%1 所在磁盘空间不足：剩余 %2，但启动器需重新下载 %3，解压也需要空间。请先清理磁盘空间",
         "Not enough space on the drive of %1: %2 free, but the launcher must download %3 again, and unpacking needs "
         "room too. Free some space first"},
        {"summary check this machine linux",
         "重新下载后再次损坏，问题多半出在本机而非下载（内存、超频或磁盘）：请运行内存测试（如 "
         "memtest86+），并检查文件系统（fsck）。",
         "A part downloaded anew and corrupt again points at this computer rather than the download (memory, an "
         "overclock, the disk): run a memory test such as memtest86+ and check the file system (fsck)."},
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
    // The reference stays valid until the program ends, so callers may loop over the rows without
    // copying them.
    return rows;
}

// The messages with plural forms, each for one and for two: %n stays in the
// text as the catalogue holds it.
struct CountedMessage {
    // Appears in two rows, once for each count; key and count together tell the rows apart and
    // form the name of the test.
    const char *key;
    // Passed to the lookup as its number, which selects the plural form and also replaces %n.
    int count;
    // The same for both counts, because Chinese has a single plural form in Qt's rules.
    const char *zh;
    // May differ between the counts: "summary removed" has "part" for 1 and "parts" for 2, and
    // "summary corrupt again" changes its verbs as well.
    const char *en;
};

inline const QVector<CountedMessage> &CountedMessages()
{
    // Where the text holds %n the test puts in the count, so "summary count removed" with 2 is
    // expected as "2 removed as corrupt". The "summary removed" and "summary corrupt again" rows
    // have no %n: there the count only picks the form, and %1, %2 and so on remain as they stand.
    static const QVector<CountedMessage> rows = {
        {"summary count intact", 1, "完好 %n 个", "%n intact"},
        {"summary count intact", 2, "完好 %n 个", "%n intact"},
        {"summary count removed", 1, "损坏并已删除 %n 个", "%n removed as corrupt"},
        {"summary count removed", 2, "损坏并已删除 %n 个", "%n removed as corrupt"},
        {"summary count kept corrupt", 1, "损坏但未能删除 %n 个", "%n corrupt but not removed"},
        {"summary count kept corrupt", 2, "损坏但未能删除 %n 个", "%n corrupt but not removed"},
        {"summary count unread", 1, "无法读取 %n 个", "%n could not be read"},
        {"summary count unread", 2, "无法读取 %n 个", "%n could not be read"},
        {"summary count changed", 1, "校验时被改动 %n 个", "%n changed while checked"},
        {"summary count changed", 2, "校验时被改动 %n 个", "%n changed while checked"},
        {"summary count other size", 1, "大小不符 %n 个", "%n of another size"},
        {"summary count other size", 2, "大小不符 %n 个", "%n of another size"},
        {"summary count missing", 1, "缺失 %n 个", "%n missing"},
        {"summary count missing", 2, "缺失 %n 个", "%n missing"},
        {"summary removed", 1, "%1：已删除分卷 %2；启动器将重新下载 %3",
         "%1: removed part %2; the launcher will download %3 again"},
        {"summary removed", 2, "%1：已删除分卷 %2；启动器将重新下载 %3",
         "%1: removed parts %2; the launcher will download %3 again"},
        {"summary corrupt again", 1, "%1：分卷 %2 此前已因损坏被删除，本次再次损坏",
         "%1: part %2 was removed as corrupt before and is corrupt again"},
        {"summary corrupt again", 2, "%1：分卷 %2 此前已因损坏被删除，本次再次损坏",
         "%1: parts %2 were removed as corrupt before and are corrupt again"},
    };
    return rows;
}

// A path in Qt's resource system. unknownLookup_data cuts the language code out of the text around
// the last underscore, so a changed file name must still end in a form like zh_CN before its
// suffix.
inline const QString kZhCatalogue = QStringLiteral(":/translations/ui_zh_CN.qm");
inline const QString kEnCatalogue = QStringLiteral(":/translations/ui_en_US.qm");

} // namespace expected
