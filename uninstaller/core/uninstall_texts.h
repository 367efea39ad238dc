// The uninstaller's fixed texts, as code page 936 bytes. They are spelled as
// byte escapes so that no compiler charset option can change them; the
// characters are given beside each one.
#pragma once

// 卸载失败
constexpr char kTextUninstallFailed[] = "\xD0\xB6\xD4\xD8\xCA\xA7\xB0\xDC";
// 提示
constexpr char kTitleNotice[] = "\xCC\xE1\xCA\xBE";
// 卸载.exe
constexpr char kRelocatedCopyName[] = "\xD0\xB6\xD4\xD8" ".exe";
// 卸载配置文件不存在，无法卸载！
constexpr char kTextManifestMissing[] =
    "\xD0\xB6\xD4\xD8\xC5\xE4\xD6\xC3\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA\xA3\xAC"
    "\xCE\xDE\xB7\xA8\xD0\xB6\xD4\xD8\xA3\xA1";
// 错误
constexpr char kTitleError[] = "\xB4\xED\xCE\xF3";
// Uninstall.dat文件损坏，无法卸载！
constexpr char kTextManifestDamaged[] =
    "Uninstall.dat"
    "\xCE\xC4\xBC\xFE\xCB\xF0\xBB\xB5\xA3\xAC\xCE\xDE\xB7\xA8\xD0\xB6\xD4\xD8\xA3\xA1";
// "是否需要卸载 " (ends in one space)
constexpr char kTextConfirmBefore[] = "\xCA\xC7\xB7\xF1\xD0\xE8\xD2\xAA\xD0\xB6\xD4\xD8" " ";
// " 全部文件？" (begins with one space)
constexpr char kTextConfirmAfter[] = " " "\xC8\xAB\xB2\xBF\xCE\xC4\xBC\xFE\xA3\xBF";
// 温馨提示
constexpr char kTitleFriendly[] = "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE";
// 卸载成功，感谢您的使用！
constexpr char kTextUninstallDone[] =
    "\xD0\xB6\xD4\xD8\xB3\xC9\xB9\xA6\xA3\xAC\xB8\xD0\xD0\xBB\xC4\xFA\xB5\xC4\xCA\xB9"
    "\xD3\xC3\xA3\xA1";
// Placeholders of the folder removal script: 根目录 (the folder) and
// 执行文件名 (the script's own file name).
constexpr char kPlaceholderFolder[] = "\xB8\xF9\xC4\xBF\xC2\xBC";
constexpr char kPlaceholderScriptName[] = "\xD6\xB4\xD0\xD0\xCE\xC4\xBC\xFE\xC3\xFB";

constexpr char kManifestFileName[] = "Uninstall.dat";
constexpr char kSelfRemovalScriptName[] = "tem.vbs";
// Beside "tem.vbs": the batch script that stands in where no script host can run it.
constexpr char kSelfRemovalBatchName[] = "tem.bat";
constexpr char kFolderScriptSuffix[] = "_Speed.bat";
