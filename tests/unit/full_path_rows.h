// Lines that are full paths by their own text, with the full path that
// GetFullPathNameW gives for each: what LexicalFullPath must give, and what
// the system gives, as the unit test and the Win32 test both read it. Bytes
// in code page 936. Where the system's answer is known to differ, `other`
// is the other answer and `differs` says where.
#pragma once

enum class WhereOtherwise {
    kNowhere,
    // Wine keeps repeated separators right after a share's root; the
    // documented rule, and Windows, fold them.
    kUnderWine,
    // From Windows 11 on, a device's name in a path with folders is an
    // ordinary name; before, and under Wine, it opens the device.
    kFromWindows11,
};

struct FullPathRow {
    const char* line;
    const char* fullPath;
    WhereOtherwise differs = WhereOtherwise::kNowhere;
    const char* other = "";
};

inline const FullPathRow kFullPathRows[] = {
    // Separators: '/' read as '\', repeated ones folded, a trailing one kept.
    {"C:\\App\\data", "C:\\App\\data"},
    {"c:\\app", "c:\\app"},
    {"C:\\App\\data\\", "C:\\App\\data\\"},
    {"C:/App/data/", "C:\\App\\data\\"},
    {"C:\\\\App\\\\data\\\\", "C:\\App\\data\\"},
    {"//srv/share/app", "\\\\srv\\share\\app"},
    {"\\\\srv/share\\app", "\\\\srv\\share\\app"},
    {"\\\\srv\\share\\\\app", "\\\\srv\\share\\app", WhereOtherwise::kUnderWine, "\\\\srv\\share\\\\app"},
    // "." and "..": ".." never rises above the drive's or the share's root.
    {"C:\\App\\..\\data", "C:\\data"},
    {"C:\\App\\.\\data", "C:\\App\\data"},
    {"C:\\a\\b\\c\\..\\..\\d", "C:\\a\\d"},
    {"C:\\App\\.\\.\\..\\x", "C:\\x"},
    {"C:\\App\\data\\..\\..\\..\\x", "C:\\x"},
    {"C:\\..\\..", "C:\\"},
    {"C:\\.", "C:\\"},
    {"C:\\App\\..", "C:\\"},
    {"C:\\App\\.", "C:\\App"},
    {"C:\\App\\data\\..\\", "C:\\App\\"},
    {"C:\\App\\data\\..\\.", "C:\\App"},
    {"\\\\srv\\share", "\\\\srv\\share"},
    {"\\\\srv\\share\\", "\\\\srv\\share\\"},
    {"\\\\srv\\share\\..", "\\\\srv\\share\\"},
    {"\\\\srv\\share\\..\\..\\app", "\\\\srv\\share\\app"},
    {"\\\\srv\\share\\a\\..\\..\\b", "\\\\srv\\share\\b"},
    {"\\\\srv\\share\\.\\app", "\\\\srv\\share\\app"},
    {"\\\\srv\\share\\app\\..", "\\\\srv\\share\\"},
    // 我的 应用\..\数据 目录, as an installer script writes $INSTDIR\..\data.
    {"C:\\App\\\xCE\xD2\xB5\xC4 \xD3\xA6\xD3\xC3\\..\\\xCA\xFD\xBE\xDD \xC4\xBF\xC2\xBC",
     "C:\\App\\\xCA\xFD\xBE\xDD \xC4\xBF\xC2\xBC"},
    // At the end every trailing dot and space goes, unless a separator ends
    // the path; before a separator one dot goes, and spaces stay.
    {"C:\\App\\data.", "C:\\App\\data"},
    {"C:\\App\\data ", "C:\\App\\data"},
    {"C:\\App\\data. . ", "C:\\App\\data"},
    {"C:\\App\\x..", "C:\\App\\x"},
    {"C:\\App\\data\\...", "C:\\App\\data\\"},
    {"C:\\App\\data\\. ", "C:\\App\\data\\"},
    {"C:\\App\\a.lnk\\.", "C:\\App\\a.lnk"},
    {"\\\\srv\\share\\app.", "\\\\srv\\share\\app"},
    {"C:\\App.\\data", "C:\\App\\data"},
    {"C:\\App..\\data", "C:\\App.\\data"},
    {"C:\\App\\x.\\.\\y", "C:\\App\\x\\y"},
    {"C:\\App .\\data", "C:\\App \\data"},
    {"C:\\App \\data", "C:\\App \\data"},
    {"C:\\App\\data \\", "C:\\App\\data \\"},
    {"C:\\App\\data.\\", "C:\\App\\data\\"},
    {"C:\\App\\data  \\..\\x", "C:\\App\\x"},
    {"C:\\App\\...\\data", "C:\\App\\..\\data"},
    {"C:\\App\\ ..\\data", "C:\\App\\ .\\data"},
    {"C:\\App\\.. \\data", "C:\\App\\.. \\data"},
    {"C:\\App\\. \\data", "C:\\App\\. \\data"},
    // The share's own name and the server's are kept as written.
    {"\\\\srv\\share.", "\\\\srv\\share."},
    {"\\\\srv\\share \\app", "\\\\srv\\share \\app"},
    {"\\\\srv.\\share\\app", "\\\\srv.\\share\\app"},
    // A double-byte character is one, whatever its second byte: 中. and
    // the character whose second byte is 0x5C.
    {"C:\\App\\\xD6\xD0.", "C:\\App\\\xD6\xD0"},
    {"C:\\App\\\x81\x5C.", "C:\\App\\\x81\x5C"},
    {"C:\\App\\\x81\x5C\\..\\x", "C:\\App\\x"},
    // A device's name as the last element of a drive path.
    {"C:\\App\\CON", "\\\\.\\CON", WhereOtherwise::kFromWindows11, "C:\\App\\CON"},
    {"C:\\App\\CON.", "\\\\.\\CON", WhereOtherwise::kFromWindows11, "C:\\App\\CON"},
    {"C:\\App\\nul.txt", "\\\\.\\nul", WhereOtherwise::kFromWindows11, "C:\\App\\nul.txt"},
    {"C:\\App\\con .txt", "\\\\.\\con", WhereOtherwise::kFromWindows11, "C:\\App\\con .txt"},
    {"C:\\App\\COM1", "\\\\.\\COM1", WhereOtherwise::kFromWindows11, "C:\\App\\COM1"},
    {"C:\\App\\lpt9.a", "\\\\.\\lpt9", WhereOtherwise::kFromWindows11, "C:\\App\\lpt9.a"},
    {"C:\\App\\PRN ", "\\\\.\\PRN", WhereOtherwise::kFromWindows11, "C:\\App\\PRN"},
    {"C:\\App\\COM0", "C:\\App\\COM0"},
    {"C:\\App\\CON\\x", "C:\\App\\CON\\x"},
    {"C:\\App\\CON\\", "C:\\App\\CON\\"},
    {"C:\\App\\CON\\.", "C:\\App\\CON"},
    {"\\\\srv\\share\\CON", "\\\\srv\\share\\CON"},
};
