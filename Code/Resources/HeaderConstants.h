#pragma once
// Names that many parts of the engine must spell alike: the keys of the system questions in the command
// file, the system variables, the resource folders with their archives, the folders of the configuration
// and the save data, and the backlog's system entities.
//
// The archive password is not here: it is a build setting and is read only through
// NStream::getArchiveKey(), so that the secret stays out of every header.
#include <utility>

namespace kst {

// ---- keys of the system questions among the command file's display strings ----
inline constexpr const wchar_t MSG_END_GAME[] = L"Msg_endGame";
inline constexpr const wchar_t MSG_LOAD_CONFIRM[] = L"Msg_loadConfirm";
inline constexpr const wchar_t MSG_SAVE_DELETE[] = L"Msg_saveDelete";
inline constexpr const wchar_t MSG_SAVE_OVERWRITE[] = L"Msg_saveOverwrite";
inline constexpr const wchar_t MSG_USER_DEFINED[] = L"Msg_userDefined";

// ---- system variables (those beginning "qv_sys" are also attributes of the settings' GameSettings) ----
inline constexpr const wchar_t QV_SLOT_PAGE_CUR[] = L"qv_slotPageCur";
inline constexpr const wchar_t QV_SLOT_PAGE_MAX[] = L"qv_slotPageMax";
inline constexpr const wchar_t QV_SLOTS_PER_PAGE[] = L"qv_slotsPerPage";
inline constexpr const wchar_t QV_SYS_AUTO_SPEED[] = L"qv_sysAutoSpeed";
inline constexpr const wchar_t QV_SYS_AUTO_WAIT[] = L"qv_sysAutoWait";
inline constexpr const wchar_t QV_SYS_BGM_VOLUME[] = L"qv_sysBgmVolume";
inline constexpr const wchar_t QV_SYS_MASTER_VOLUME[] = L"qv_sysMasterVolume";
inline constexpr const wchar_t QV_SYS_SFX_VOLUME[] = L"qv_sysSfxVolume";
inline constexpr const wchar_t QV_SYS_TEXT_SKIP_METHOD[] = L"qv_sysTextSkipMethod";
inline constexpr const wchar_t QV_SYS_TEXT_SPEED[] = L"qv_sysTextSpeed";
inline constexpr const wchar_t QV_SYS_VOICE_PLAY_TYPE[] = L"qv_sysVoicePlayType";
inline constexpr const wchar_t QV_SYS_VOICE_VOLUME[] = L"qv_sysVoiceVolume";
inline constexpr const wchar_t QV_SYS_WINDOW_MODE[] = L"qv_sysWindowMode";

// ---- resource folders and their archives: first is the folder (with its "/"), second the archive ----
using ResourceConstant = std::pair<const wchar_t*, const wchar_t*>;

inline constexpr ResourceConstant RES_BGM{L"BGM/", L"data001.qvdat"};
inline constexpr ResourceConstant RES_FONTS{L"Fonts/", L"data002.qvdat"};
inline constexpr ResourceConstant RES_IMAGES{L"Images/", L"data003.qvdat"};
inline constexpr ResourceConstant RES_MOVIES{L"Movies/", L"data004.qvdat"};
inline constexpr ResourceConstant RES_PARTICLES{L"Particles/", L"data005.qvdat"};
inline constexpr ResourceConstant RES_SCRIPTS{L"Scripts/", L"data006.qvdat"};
inline constexpr ResourceConstant RES_SFX{L"SFX/", L"data007.qvdat"};
inline constexpr ResourceConstant RES_SHADERS{L"Shaders/", L"data008.qvdat"};
inline constexpr ResourceConstant RES_VOICES{L"Voices/", L"data009.qvdat"};
// Not a kind of resource: its folder goes in front of a whole resource path to find a loose replacement,
// and its archive is searched before the folder's own one.
inline constexpr ResourceConstant RES_PATCH{L"Patch/", L"Patch.qvdat"};

// The nine kinds of resource, in the order in which a folder is matched to its archive.
inline constexpr ResourceConstant kResourceFolders[] = {
    RES_BGM, RES_FONTS, RES_IMAGES, RES_MOVIES, RES_PARTICLES, RES_SCRIPTS, RES_SFX, RES_SHADERS, RES_VOICES};

// The folder that holds the folder archives, under the base directory.
inline constexpr const wchar_t FOLDER_DATA[] = L"Data/";

// ---- folders without archive ----
inline constexpr const wchar_t FOLDER_CONFIG[] = L"Config/";
inline constexpr const wchar_t FOLDER_SAVEDATA[] = L"SaveData/";

// ---- the backlog's system entities ----
inline constexpr const wchar_t BACKLOG_PREFIX[] = L"_*backlog_";
inline constexpr const wchar_t BACKLOG_SCROLLBAR_BALL[] = L"_*backlog_scrollbarBall";
// The voice entity that plays a backlog line's voice again.
inline constexpr const wchar_t BACKLOG_REPLAY_VOICE[] = L"_sysVoice_backlogReplay";

} // namespace kst
