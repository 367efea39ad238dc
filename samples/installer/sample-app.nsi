; The sample application's installer: a worked example of installing the
; launcher and the uninstaller with a local web application.
;
;   makensis sample-app.nsi                    (in the release folder's "installer")
;   makensis -DRELEASE_DIR=<folder> -DOUTFILE=<file> [-DVERSION=<x.y.z>] sample-app.nsi
;
; It installs into "$PROGRAMFILES\示例 应用" (spaces and Chinese characters on
; purpose), a data folder "示例 应用" under ProgramData and a shortcut on the
; common desktop, writes the manifest "Uninstall.dat" for the uninstaller, and
; registers the uninstaller in "Apps and features". Silent with /S; /D=<folder>
; chooses another installation folder.
;
; Encoding: this file is UTF-8 with a byte-order mark, which makensis needs
; to read it as UTF-8. "Unicode true" builds a Unicode installer, so every
; path is handled as UTF-16 on any Windows. NSIS's own FileWrite would turn a
; text into the machine's ANSI code page at install time; "Uninstall.dat" must
; hold code page 936 bytes whatever that is, so the installer converts with
; code page 936 itself and refuses a folder that code page cannot spell.

Unicode true
SetCompressor /SOLID lzma
; No time stamps of the build machine's files inside the installer.
SetDateSave off
RequestExecutionLevel admin

!include "LogicLib.nsh"

!ifndef RELEASE_DIR
  ; makensis runs in the script's folder: relative paths start there.
  !define RELEASE_DIR ".."
!endif
!ifndef OUTFILE
  !define OUTFILE "sample-app-setup.exe"
!endif
; The version is the launcher's, read from its version resource; a version
; given with -DVERSION= must be the same.
!getdllversion "${RELEASE_DIR}/launcher.exe" LAUNCHER_VERSION_
!define LAUNCHER_VERSION "${LAUNCHER_VERSION_1}.${LAUNCHER_VERSION_2}.${LAUNCHER_VERSION_3}"
!ifndef VERSION
  !define VERSION "${LAUNCHER_VERSION}"
!endif
!if "${VERSION}" != "${LAUNCHER_VERSION}"
  !error "VERSION ${VERSION} is not the launcher's version ${LAUNCHER_VERSION}"
!endif

!define APP_NAME "示例应用"
; The launcher is installed under the application's name: line 4 of the
; manifest names it, and the uninstaller's question shows it without ".exe".
!define PROGRAM_FILE "示例应用.exe"
!define DATA_FOLDER "$APPDATA\示例 应用"
!define SHORTCUT "$DESKTOP\示例应用.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\SampleWebApp"
!define CP936 936
!define WC_NO_BEST_FIT_CHARS 0x400

Name "${APP_NAME}"
OutFile "${OUTFILE}"
; The installer's own version resource.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
InstallDir "$PROGRAMFILES\示例 应用"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"
ShowInstDetails show
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${APP_NAME} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "Copyright (c) 2026 the sample application's authors"

Page directory
Page instfiles

; Converts $R0 to code page 936: $R1 points to the bytes (free it with
; System::Free), $R2 is their count without the final zero, or -1 when a
; character has no code page 936 form (then $R1 is 0).
Function ToCp936
  StrCpy $R1 0
  StrCpy $R2 -1
  System::Call 'kernel32::WideCharToMultiByte(i ${CP936}, i ${WC_NO_BEST_FIT_CHARS}, w R0, i -1, p 0, i 0, p 0, p 0) i .R3'
  ${If} $R3 > 0
    System::Alloc $R3
    Pop $R1
    System::Call 'kernel32::WideCharToMultiByte(i ${CP936}, i ${WC_NO_BEST_FIT_CHARS}, w R0, i -1, p R1, i R3, p 0, *i .R4) i .R5'
    ${If} $R5 = $R3
    ${AndIf} $R4 = 0
      IntOp $R2 $R3 - 1
    ${Else}
      System::Free $R1
      StrCpy $R1 0
    ${EndIf}
  ${EndIf}
FunctionEnd

; Writes $R0 in code page 936 and then CR LF to the open file $R9; sets the
; error flag when $R0 has no code page 936 form.
Function WriteManifestLine
  Call ToCp936
  ${If} $R2 < 0
    SetErrors
    Return
  ${EndIf}
  System::Call 'kernel32::WriteFile(p R9, p R1, i R2, *i .R6, p 0) i .R7'
  System::Free $R1
  ${If} $R7 = 0
  ${OrIf} $R6 != $R2
    SetErrors
    Return
  ${EndIf}
  FileWriteByte $R9 13
  FileWriteByte $R9 10
FunctionEnd

Function .onInit
  ; The programs speak code page 936 only: their texts and every path they
  ; read from the manifest are code page 936 bytes.
  System::Call 'kernel32::GetACP() i .r0'
  ${If} $0 != ${CP936}
    MessageBox MB_OK|MB_ICONSTOP "${APP_NAME} 需要简体中文版 Windows（代码页 936）。" /SD IDOK
    Abort
  ${EndIf}
  SetShellVarContext all
FunctionEnd

; The manifest names the folder by its code page 936 bytes: a folder whose
; name that code page cannot spell could never be uninstalled.
Function .onVerifyInstDir
  StrCpy $R0 $INSTDIR
  Call ToCp936
  ${If} $R2 < 0
    Abort
  ${EndIf}
  System::Free $R1
FunctionEnd

Section "${APP_NAME}"
  SetShellVarContext all
  ; A silent install's /D= never meets the directory page's check: refuse
  ; such a folder here, before anything is written.
  StrCpy $R0 $INSTDIR
  Call ToCp936
  ${If} $R2 < 0
    MessageBox MB_OK|MB_ICONSTOP "无法安装到 $INSTDIR：代码页 936 无法表示这个文件夹的名称。" /SD IDOK
    Abort
  ${EndIf}
  System::Free $R1
  ; Installing over a running copy: its server holds its own program file.
  ${If} ${FileExists} "$INSTDIR\sample_server.exe"
    nsExec::Exec '"$INSTDIR\sample_server.exe" /stop'
    Pop $0
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "/oname=${PROGRAM_FILE}" "${RELEASE_DIR}/launcher.exe"
  File "${RELEASE_DIR}/uninstaller.exe"
  File "${RELEASE_DIR}/sample/start.bat"
  File "${RELEASE_DIR}/sample/stop.bat"
  File "${RELEASE_DIR}/sample/sample_server.exe"
  SetOutPath "$INSTDIR\www"
  File "${RELEASE_DIR}/sample/www/*.*"

  ; The application's data: the second folder of the manifest.
  CreateDirectory "${DATA_FOLDER}"
  WriteINIStr "${DATA_FOLDER}\settings.ini" "server" "address" "http://127.0.0.1:8088/"

  ; The single file of the manifest. The shortcut starts in the installation
  ; folder, which is where the launcher finds start.bat anyway.
  SetOutPath "$INSTDIR"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\${PROGRAM_FILE}" 0

  ; Uninstall.dat: four lines, each ending in CR LF, code page 936, full paths.
  ClearErrors
  FileOpen $R9 "$INSTDIR\Uninstall.dat" w
  ${If} ${Errors}
    Abort "无法写入 $INSTDIR\Uninstall.dat"
  ${EndIf}
  StrCpy $R0 "$INSTDIR"
  Call WriteManifestLine
  StrCpy $R0 "${DATA_FOLDER}"
  Call WriteManifestLine
  StrCpy $R0 "${SHORTCUT}"
  Call WriteManifestLine
  StrCpy $R0 "${PROGRAM_FILE}"
  Call WriteManifestLine
  FileClose $R9
  ${If} ${Errors}
    ; Never leave a manifest with lines missing.
    Delete "$INSTDIR\Uninstall.dat"
    Abort "无法写入 $INSTDIR\Uninstall.dat"
  ${EndIf}

  ; The entry of "Apps and features". The uninstaller takes no arguments and
  ; always asks, so there is no QuietUninstallString. It does not remove this
  ; entry (the manifest cannot name it); Windows offers to drop it once the
  ; uninstaller is gone, and running this installer again rewrites it.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_FILE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstaller.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd
