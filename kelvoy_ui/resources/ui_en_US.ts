<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>QMessageBox</name>
    <message>
        <source>about</source>
        <translation>About</translation>
    </message>
    <message>
        <source>about the tool</source>
        <translation>Tool description</translation>
    </message>
    <message>
        <source>check finished</source>
        <translation>Verification and repair completed, please open the launcher and try again</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>exit the tool</source>
        <translation>Exit tool</translation>
    </message>
    <message>
        <source>help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>help content</source>
        <translation>
        1.This tool will attempt to delete the corrupted parts of your local game resources. After the tool has finished running, please retry the download by clicking the main button at the bottom right of the Game page in Orvex. The retry  download will only download the corrupted resources, not the entire game.
        2.Due to potential hardware issues, the retry download might fail again. If it fails again, please run this repair tool and retry the download again.
        3.If the issue persists after multiple attempts, please try downloading to a different hard drive.
        </translation>
    </message>
    <message>
        <source>help title</source>
        <translation>Launcher decompression error repair tool</translation>
    </message>
    <message>
        <source>Dunmarrow</source>
        <translation>Dunmarrow</translation>
    </message>
    <message>
        <source>log</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>open log folder</source>
        <translation>Open log folder</translation>
    </message>
    <message>
        <source>summary game</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>summary separator</source>
        <translation>, </translation>
    </message>
    <message numerus="yes">
        <source>summary count intact</source>
        <translation>
            <numerusform>%n intact</numerusform>
            <numerusform>%n intact</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary count removed</source>
        <translation>
            <numerusform>%n removed as corrupt</numerusform>
            <numerusform>%n removed as corrupt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary count kept corrupt</source>
        <translation>
            <numerusform>%n corrupt but not removed</numerusform>
            <numerusform>%n corrupt but not removed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary count unread</source>
        <translation>
            <numerusform>%n could not be read</numerusform>
            <numerusform>%n could not be read</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary count changed</source>
        <translation>
            <numerusform>%n changed while checked</numerusform>
            <numerusform>%n changed while checked</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary count other size</source>
        <translation>
            <numerusform>%n of another size</numerusform>
            <numerusform>%n of another size</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary count missing</source>
        <translation>
            <numerusform>%n missing</numerusform>
            <numerusform>%n missing</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary removed</source>
        <translation>
            <numerusform>%1: removed part %2; the launcher will download %3 again</numerusform>
            <numerusform>%1: removed parts %2; the launcher will download %3 again</numerusform>
        </translation>
    </message>
    <message>
        <source>summary kept in use</source>
        <translation>%1: part %2 is corrupt, but the system refused to remove it (%3): the launcher may still have it open. Close the launcher and run Dunmarrow again, or delete it by hand: %4</translation>
    </message>
    <message>
        <source>summary kept access denied</source>
        <translation>%1: part %2 is corrupt, but the system refused to remove it (%3): the game folder is not this user&apos;s. Run Dunmarrow as the user who owns the folder, or delete it by hand: %4</translation>
    </message>
    <message>
        <source>summary kept refused</source>
        <translation>%1: part %2 is corrupt, but the system refused to remove it (%3). Delete it by hand: %4</translation>
    </message>
    <message>
        <source>summary unopened</source>
        <translation>%1: part %2 could not be opened (%3) and was kept: close the launcher and run Dunmarrow again</translation>
    </message>
    <message>
        <source>summary read error</source>
        <translation>%1: part %2 could not be read (%3) and was kept: check the disk</translation>
    </message>
    <message>
        <source>summary changed</source>
        <translation>%1: part %2 changed while it was checked and was kept: the launcher may still be writing it. Close the launcher and run Dunmarrow again</translation>
    </message>
    <message>
        <source>summary unconfirmed</source>
        <translation>%1: part %2 was kept: %3</translation>
    </message>
    <message>
        <source>summary unchecked part</source>
        <translation>%1: part %2 could not be checked and was kept; see the log</translation>
    </message>
    <message>
        <source>summary other size</source>
        <translation>%1: part %2 is %3, not %4: still downloading, or from another version; left alone</translation>
    </message>
    <message>
        <source>summary bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>summary other version</source>
        <translation>%1: this folder holds version %2&apos;s parts; this Dunmarrow knows %3&apos;s</translation>
    </message>
    <message numerus="yes">
        <source>summary corrupt again</source>
        <translation>
            <numerusform>%1: part %2 was removed as corrupt before and is corrupt again</numerusform>
            <numerusform>%1: parts %2 were removed as corrupt before and are corrupt again</numerusform>
        </translation>
    </message>
    <message>
        <source>summary space</source>
        <translation>The drive of %1 has %2 free; the launcher must download %3 again, and unpacking needs room too</translation>
    </message>
    <message>
        <source>summary space short</source>
        <translation>Not enough space on the drive of %1: %2 free, but the launcher must download %3 again, and unpacking needs room too. Free some space first</translation>
    </message>
    <message>
        <source>summary check this machine linux</source>
        <translation>A part downloaded anew and corrupt again points at this computer rather than the download (memory, an overclock, the disk): run a memory test such as memtest86+ and check the file system (fsck).</translation>
    </message>
    <message>
        <source>summary check this machine</source>
        <translation>A part downloaded anew and corrupt again points at this computer rather than the download (memory, an overclock, the disk): run Windows Memory Diagnostic and check the disk (chkdsk).</translation>
    </message>
    <message>
        <source>summary nothing removed</source>
        <translation>No corrupt part was found, so the launcher&apos;s failure has another cause: check the free space on the game&apos;s drive, then try the launcher&apos;s own repair.</translation>
    </message>
    <message>
        <source>summary no launcher data</source>
        <translation>No game was found: no launcher data named an existing game folder. The tool looked in %1</translation>
    </message>
    <message>
        <source>summary no app data</source>
        <translation>No game was found: this system has no application-data folder to look in</translation>
    </message>
    <message>
        <source>progress speed</source>
        <translation>%p% - %1/s</translation>
    </message>
    <message>
        <source>progress time left</source>
        <translation>%p% - %1/s - %2 left</translation>
    </message>
    <message>
        <source>accessible progress</source>
        <translation>Progress of the check</translation>
    </message>
    <message>
        <source>accessible progress description</source>
        <translation>How much of the check is done; while parts are hashed, the speed and the time left</translation>
    </message>
    <message>
        <source>accessible log</source>
        <translation>Log of the check</translation>
    </message>
    <message>
        <source>accessible log description</source>
        <translation>Every step of the check, then a summary of what was found and what to do next</translation>
    </message>
</context>
</TS>
