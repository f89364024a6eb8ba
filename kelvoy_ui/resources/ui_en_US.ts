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
        <translation>%1: %2 parts intact, %3 removed as corrupt, %4 of another size (left alone: the launcher may still be downloading them), %5 missing</translation>
    </message>
    <message>
        <source>summary removed</source>
        <translation>%1: removed parts %2; the launcher will download %3 GB again</translation>
    </message>
    <message>
        <source>summary unchecked</source>
        <translation>%1: %2 parts could not be checked or removed and were kept; see the log</translation>
    </message>
    <message>
        <source>summary corrupt again</source>
        <translation>%1: parts %2 were removed as corrupt before and are corrupt again</translation>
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
