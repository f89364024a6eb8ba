<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>QMessageBox</name>
    <message>
        <source>about</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>about the tool</source>
        <translation>工具详细说明</translation>
    </message>
    <message>
        <source>check finished</source>
        <translation>校验修复完成，请打开启动器继续重试</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>exit the tool</source>
        <translation>退出校验工具</translation>
    </message>
    <message>
        <source>help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>help content</source>
        <translation>
        1.本工具会尝试删除您本地游戏资源中被损坏的部分，在工具运行完成后，您可以在Pellwick启动器内，点击游戏详情页右下方的主按钮重试下载。重试下载只会下载被损坏的资源，而非全量下载。
        2.由于可能存在的硬件问题，重试下载有可能会再次失败。如果再次失败，请您重复运行本修复工具并重试下载。
        3.如果多次重复后仍然不能解决您的问题，请尝试更换至其他硬盘进行下载。
        </translation>
    </message>
    <message>
        <source>help title</source>
        <translation>启动器解压错误修复工具</translation>
    </message>
    <message>
        <source>Dunmarrow</source>
        <translation>Dunmarrow</translation>
    </message>
    <message>
        <source>log</source>
        <translation>日志</translation>
    </message>
    <message>
        <source>open log folder</source>
        <translation>打开日志目录</translation>
    </message>
    <message>
        <source>summary game</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>summary separator</source>
        <translation>，</translation>
    </message>
    <message numerus="yes">
        <source>summary count intact</source>
        <translation>
            <numerusform>完好 %n 个</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary count removed</source>
        <translation>
            <numerusform>损坏并已删除 %n 个</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary count kept corrupt</source>
        <translation>
            <numerusform>损坏但未能删除 %n 个</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary count unread</source>
        <translation>
            <numerusform>无法读取 %n 个</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary count changed</source>
        <translation>
            <numerusform>校验时被改动 %n 个</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary count other size</source>
        <translation>
            <numerusform>大小不符 %n 个</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary count missing</source>
        <translation>
            <numerusform>缺失 %n 个</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>summary removed</source>
        <translation>
            <numerusform>%1：已删除分卷 %2；启动器将重新下载 %3</numerusform>
        </translation>
    </message>
    <message>
        <source>summary kept in use</source>
        <translation>%1：分卷 %2 已损坏，但系统拒绝删除（%3）：启动器可能仍打开着它。请关闭启动器后重新运行 Dunmarrow，或手动删除：%4</translation>
    </message>
    <message>
        <source>summary kept access denied</source>
        <translation>%1：分卷 %2 已损坏，但系统拒绝删除（%3）：游戏目录不属于当前用户。请以该目录所有者的身份运行 Dunmarrow，或手动删除：%4</translation>
    </message>
    <message>
        <source>summary kept refused</source>
        <translation>%1：分卷 %2 已损坏，但系统拒绝删除（%3）。请手动删除：%4</translation>
    </message>
    <message>
        <source>summary unopened</source>
        <translation>%1：分卷 %2 无法打开（%3），已保留：请关闭启动器后重新运行 Dunmarrow</translation>
    </message>
    <message>
        <source>summary read error</source>
        <translation>%1：分卷 %2 无法读取（%3），已保留：请检查磁盘</translation>
    </message>
    <message>
        <source>summary changed</source>
        <translation>%1：分卷 %2 在校验时被改动，已保留：启动器可能仍在写入。请关闭启动器后重新运行 Dunmarrow</translation>
    </message>
    <message>
        <source>summary unconfirmed</source>
        <translation>%1：分卷 %2 已保留：%3</translation>
    </message>
    <message>
        <source>summary unchecked part</source>
        <translation>%1：分卷 %2 无法校验，已保留；详见日志</translation>
    </message>
    <message>
        <source>summary other size</source>
        <translation>%1：分卷 %2 大小为 %3，应为 %4：仍在下载，或属于其他版本；未处理</translation>
    </message>
    <message>
        <source>summary bytes</source>
        <translation>%1 字节</translation>
    </message>
    <message>
        <source>summary other version</source>
        <translation>%1：此目录中是 %2 版本的分卷；本 Dunmarrow 只认识 %3 版本的分卷</translation>
    </message>
    <message numerus="yes">
        <source>summary corrupt again</source>
        <translation>
            <numerusform>%1：分卷 %2 此前已因损坏被删除，本次再次损坏</numerusform>
        </translation>
    </message>
    <message>
        <source>summary space</source>
        <translation>%1 所在磁盘剩余 %2；启动器需重新下载 %3，解压也需要空间</translation>
    </message>
    <message>
        <source>summary space short</source>
        <translation>%1 所在磁盘空间不足：剩余 %2，但启动器需重新下载 %3，解压也需要空间。请先清理磁盘空间</translation>
    </message>
    <message>
        <source>summary check this machine linux</source>
        <translation>重新下载后再次损坏，问题多半出在本机而非下载（内存、超频或磁盘）：请运行内存测试（如 memtest86+），并检查文件系统（fsck）。</translation>
    </message>
    <message>
        <source>summary check this machine</source>
        <translation>重新下载后再次损坏，问题多半出在本机而非下载（内存、超频或磁盘）：请运行 Windows 内存诊断，并检查磁盘（chkdsk）。</translation>
    </message>
    <message>
        <source>summary nothing removed</source>
        <translation>未发现损坏的分卷，启动器失败另有原因：请检查游戏所在磁盘的剩余空间，然后尝试启动器自带的修复功能。</translation>
    </message>
    <message>
        <source>summary no launcher data</source>
        <translation>未找到游戏：没有启动器数据指向存在的游戏目录。查找位置：%1</translation>
    </message>
    <message>
        <source>summary no app data</source>
        <translation>未找到游戏：本系统没有可供查找的应用数据目录</translation>
    </message>
    <message>
        <source>progress speed</source>
        <translation>%p% - %1/s</translation>
    </message>
    <message>
        <source>progress time left</source>
        <translation>%p% - %1/s - 剩余 %2</translation>
    </message>
    <message>
        <source>accessible progress</source>
        <translation>校验进度</translation>
    </message>
    <message>
        <source>accessible progress description</source>
        <translation>校验已完成的比例；校验分卷时显示速度和剩余时间</translation>
    </message>
    <message>
        <source>accessible log</source>
        <translation>校验日志</translation>
    </message>
    <message>
        <source>accessible log description</source>
        <translation>校验的每一步，最后是结果摘要和后续建议</translation>
    </message>
</context>
</TS>
