; The Windows installer of the VST3 plug-in, built by scripts/package.sh with Debian's makensis:
;   makensis -DVERSION=1.1.2 -DBUNDLE=<the built QoLimiter.vst3 folder> -DREADME=<text file>
;            -DPRESETS=<folder of the factory .vstpreset files> -DPRESET_DELETES=<file of their
;            Delete lines for the uninstaller> -DOUTFILE=<setup.exe> QoLimiter.nsi
; Setup.exe /S installs silently; the uninstaller it registers takes /S as well.

Unicode true
; A 64-bit installer for a 64-bit plug-in: the 64-bit Common Files folder and registry view are
; its own, with no redirection to think about.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

!define PRODUCT "QoLimiter"
!define COMPANY "qosound"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Where Windows hosts look for VST3 plug-ins.
!define VST3_BUNDLE "$COMMONFILES64\VST3\${PRODUCT}.vst3"
; Where Windows hosts look for every user's VST3 presets, C:\ProgramData\VST3 Presets: $APPDATA
; of all users, which .onInit and un.onInit choose.
!define PRESET_ROOT "$APPDATA\VST3 Presets"
!define PRESET_FOLDER "${PRESET_ROOT}\${COMPANY}\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; The uninstaller's home; the plug-in itself goes to the VST3 folder.
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
ShowInstDetails show
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "${COMPANY}"

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs the VST3 plug-in ${PRODUCT} ${VERSION} by ${COMPANY} into the \
folder where hosts look for VST3 plug-ins:$\r$\n$\r$\n$COMMONFILES64\VST3$\r$\n$\r$\nClose your host before you \
go on, then rescan its plug-ins. Its factory presets go to $APPDATA\VST3 Presets."
!insertmacro MUI_PAGE_WELCOME
; The readme is shown to be read, not agreed to.
!define MUI_PAGE_HEADER_TEXT "Read me"
!define MUI_PAGE_HEADER_SUBTEXT "${PRODUCT} ${VERSION}"
!define MUI_LICENSEPAGE_TEXT_TOP "About ${PRODUCT} ${VERSION}:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM " "
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${README}"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

Section "Install"
    ; An earlier version's files go first, so none of them outlives the upgrade.
    RMDir /r "${VST3_BUNDLE}"
    SetOutPath "${VST3_BUNDLE}"
    File /r "${BUNDLE}/*"

    ; Each factory preset replaces its older copy; presets saved beside them stay.
    SetOutPath "${PRESET_FOLDER}"
    File "${PRESETS}/*.vstpreset"

    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} (VST3)"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "${VST3_BUNDLE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
    RMDir /r "${VST3_BUNDLE}"
    ; Hosts search the VST3 folder whether it exists or not; it goes when nothing else is left in it.
    RMDir "$COMMONFILES64\VST3"
    ; The factory presets by name, and their folders once nothing else is left in them.
    !include "${PRESET_DELETES}"
    RMDir "${PRESET_FOLDER}"
    RMDir "${PRESET_ROOT}\${COMPANY}"
    RMDir "${PRESET_ROOT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    ; The maker's folder goes only when no other product of theirs is left in it.
    RMDir "$PROGRAMFILES64\${COMPANY}"
SectionEnd
