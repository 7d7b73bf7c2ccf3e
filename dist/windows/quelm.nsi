; The Windows installer of the QUELM editor, made by dist/windows/package with Debian's NSIS:
; the programs in Program Files, a Start-menu entry, .quelm message files opening in the editor
; with its icon, and an uninstaller that removes what it installed and leaves the user's
; messages (and the recovery copy in %LOCALAPPDATA%\quelm) alone.
; makensis -DVERSION=... -DSTAGE=folder -DOUTFILE=file quelm.nsi
; A 64-bit installer for the 64-bit programs (it runs where they run, also under a 64-bit Wine).
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!include "MUI2.nsh"

Name "QUELM editor"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\QUELM"
InstallDirRegKey HKLM "Software\QUELM" "InstallDir"
BrandingText "QUELM editor ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "QUELM editor"
VIAddVersionKey "FileDescription" "QUELM editor setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QUELM"
!define SHCNE_ASSOCCHANGED 0x08000000

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "QUELM editor"
  SetOutPath "$INSTDIR"
  File "${STAGE}\quelm.exe"
  File "${STAGE}\quelm-decode.exe"
  File "${STAGE}\quelm-desktop.dll"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\QUELM editor.lnk" "$INSTDIR\quelm.exe" "" "$INSTDIR\quelm.exe" 0

  ; .quelm files: the editor opens them, with its icon.
  WriteRegStr HKLM "Software\Classes\.quelm" "" "QUELM.Message"
  WriteRegStr HKLM "Software\Classes\.quelm" "Content Type" "application/x-quelm-message"
  WriteRegStr HKLM "Software\Classes\QUELM.Message" "" "QUELM message"
  WriteRegStr HKLM "Software\Classes\QUELM.Message\DefaultIcon" "" "$INSTDIR\quelm.exe,0"
  WriteRegStr HKLM "Software\Classes\QUELM.Message\shell\open\command" "" '"$INSTDIR\quelm.exe" "%1"'

  WriteRegStr HKLM "Software\QUELM" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "QUELM editor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quelm.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  ; Only what was installed: messages kept in this folder stay, and so does the folder then.
  Delete "$INSTDIR\quelm.exe"
  Delete "$INSTDIR\quelm-decode.exe"
  Delete "$INSTDIR\quelm-desktop.dll"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\QUELM editor.lnk"
  ReadRegStr $0 HKLM "Software\Classes\.quelm" ""
  StrCmp $0 "QUELM.Message" 0 +2
    DeleteRegKey HKLM "Software\Classes\.quelm"
  DeleteRegKey HKLM "Software\Classes\QUELM.Message"
  DeleteRegKey HKLM "Software\QUELM"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd
