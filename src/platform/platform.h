// The seam between the program and the operating system: every window, message,
// context, cursor, dialog, file and font operation the program needs, in our own names.
// Exactly one backend implements it: win32/ (Win32, GDI, WGL) or sdl/ (SDL2, FreeType,
// fontconfig, POSIX files), chosen by the build. Nothing outside src/platform/ includes
// a system header for these things.
//
// Messages keep the Win32 numbers and meanings (WM_KEYDOWN with virtual-key codes,
// WM_TIMER with its id, client coordinates in lParam, ...), so the window procedure
// is one platform-free function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Opaque handles: HWND, HDC, HGLRC, HINSTANCE on Windows; the SDL backend hands out
// its own small non-zero values. 0 means "none" everywhere.
using Handle = std::uintptr_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

using WindowProc = LResult (*)(Handle wnd, std::uint32_t message, WParam wParam, LParam lParam);

// Message numbers the program handles or produces.
inline constexpr std::uint32_t kWmCreate = 1;
inline constexpr std::uint32_t kWmSize = 5;
inline constexpr std::uint32_t kWmClose = 16;
inline constexpr std::uint32_t kWmQuit = 18;
inline constexpr std::uint32_t kWmKeyDown = 256;
inline constexpr std::uint32_t kWmKeyUp = 257;
inline constexpr std::uint32_t kWmChar = 258;
inline constexpr std::uint32_t kWmSysKeyDown = 260;
inline constexpr std::uint32_t kWmSysKeyUp = 261;
inline constexpr std::uint32_t kWmTimer = 275;
inline constexpr std::uint32_t kWmMouseMove = 512;
inline constexpr std::uint32_t kWmLButtonDown = 513;
inline constexpr std::uint32_t kWmLButtonUp = 514;
inline constexpr std::uint32_t kWmRButtonDown = 516;
inline constexpr std::uint32_t kWmRButtonUp = 517;
inline constexpr std::uint32_t kWmMButtonDown = 519;
inline constexpr std::uint32_t kWmMButtonUp = 520;
inline constexpr std::uint32_t kWmMouseWheel = 522;
// A file dropped onto the window; wParam is the drop, read with DroppedFileName.
inline constexpr std::uint32_t kWmDropFiles = 563;

// Virtual-key codes: the wParam of key messages and the index into the key table.
// Win32's numbers under our names; both backends deliver these and nothing else.
inline constexpr int kVkBackspace = 8;
inline constexpr int kVkTab = 9;
inline constexpr int kVkClear = 12;  // also keypad 5 with NumLock off
inline constexpr int kVkReturn = 13;
inline constexpr int kVkShift = 16;
inline constexpr int kVkControl = 17;
inline constexpr int kVkAlt = 18;  // VK_MENU
inline constexpr int kVkPause = 19;
inline constexpr int kVkCapsLock = 20;
inline constexpr int kVkEscape = 27;
inline constexpr int kVkSpace = 32;
inline constexpr int kVkPageUp = 33;
inline constexpr int kVkPageDown = 34;
inline constexpr int kVkEnd = 35;
inline constexpr int kVkHome = 36;
inline constexpr int kVkLeft = 37;
inline constexpr int kVkUp = 38;
inline constexpr int kVkRight = 39;
inline constexpr int kVkDown = 40;
inline constexpr int kVkPrintScreen = 44;
inline constexpr int kVkInsert = 45;
inline constexpr int kVkDelete = 46;
inline constexpr int kVkDigit0 = 48;  // the digits 0..9 are kVkDigit0 + n ('0'..'9')
inline constexpr int kVkA = 65;       // the letters A..Z are kVkA + n ('A'..'Z')
inline constexpr int kVkD = kVkA + ('D' - 'A');
inline constexpr int kVkH = kVkA + ('H' - 'A');
inline constexpr int kVkS = kVkA + ('S' - 'A');
inline constexpr int kVkT = kVkA + ('T' - 'A');
inline constexpr int kVkW = kVkA + ('W' - 'A');
inline constexpr int kVkLeftWindows = 91;
inline constexpr int kVkRightWindows = 92;
inline constexpr int kVkApplications = 93;
inline constexpr int kVkNumpad0 = 96;  // keypad digits with NumLock on: kVkNumpad0 + n
inline constexpr int kVkMultiply = 106;
inline constexpr int kVkAdd = 107;
inline constexpr int kVkSubtract = 109;
inline constexpr int kVkDecimal = 110;
inline constexpr int kVkDivide = 111;
inline constexpr int kVkF1 = 112;  // F1..F24 are kVkF1 + n - 1
inline constexpr int kVkF4 = kVkF1 + 3;
inline constexpr int kVkF9 = kVkF1 + 8;
inline constexpr int kVkF10 = kVkF1 + 9;
inline constexpr int kVkF12 = kVkF1 + 11;
inline constexpr int kVkF13 = kVkF1 + 12;
inline constexpr int kVkNumLock = 144;
inline constexpr int kVkScrollLock = 145;
// The punctuation keys, named by what they show on a US layout (VK_OEM_*).
inline constexpr int kVkSemicolon = 186;
inline constexpr int kVkEquals = 187;
inline constexpr int kVkComma = 188;
inline constexpr int kVkMinus = 189;
inline constexpr int kVkPeriod = 190;
inline constexpr int kVkSlash = 191;
inline constexpr int kVkGrave = 192;
inline constexpr int kVkLeftBracket = 219;
inline constexpr int kVkBackslash = 220;
inline constexpr int kVkRightBracket = 221;
inline constexpr int kVkApostrophe = 222;
inline constexpr int kVkNonUsBackslash = 226;  // VK_OEM_102, the extra key left of Z

// Win32-style packing of two 16-bit values into lParam (x low, y high).
constexpr LParam MakeLParam(unsigned low, unsigned high) {
  return static_cast<LParam>(static_cast<std::uint32_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16)));
}

struct Message {
  Handle wnd = 0;
  std::uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  std::uint32_t time = 0;
  std::int32_t ptX = 0;
  std::int32_t ptY = 0;
};

// Window class style bits and window styles, with their Win32 values.
inline constexpr std::uint32_t kClassStyleOwnDcHRedrawVRedraw = 0x23;  // CS_OWNDC|CS_HREDRAW|CS_VREDRAW
inline constexpr std::uint32_t kWsPopupClip = 0x80000000u | 0x04000000u | 0x02000000u;
inline constexpr std::uint32_t kWsExAppWindow = 0x40000;
inline constexpr std::uint32_t kWsExAppWindowEdge = 0x40100;

// Message box flags, Win32 values.
inline constexpr std::uint32_t kMbOkIconError = 0x10;       // MB_OK | MB_ICONERROR
inline constexpr std::uint32_t kMbOkIconInformation = 0x40;  // MB_OK | MB_ICONINFORMATION
inline constexpr std::uint32_t kMbIconStopTaskModal = 0x2010;  // MB_ICONSTOP | MB_TASKMODAL

// Display-mode switch result meaning "failed"; every other value counts as success.
inline constexpr std::int32_t kDispChangeSuccessful = 0;
inline constexpr std::int32_t kDispChangeFailed = -1;
// The refresh rate that asks for the display's own (current) rate.
inline constexpr int kDisplayOwnRate = 0;

// What the program asks of a pixel format (the PIXELFORMATDESCRIPTOR fields it sets).
struct PixelFormatRequest {
  std::uint8_t colorBits = 32;
  std::uint8_t depthBits = 32;
  std::uint8_t stencilBits = 1;
  bool doubleBuffer = true;
};

// --- module, window class, display mode, window -------------------------------------
Handle ModuleInstance();
// Registers the class with the given procedure; returns the class atom, 0 on failure.
std::uint16_t RegisterWindowClass(const char* className, WindowProc proc, Handle instance);
bool UnregisterWindowClass(const char* className, Handle instance);
// Switches the display to the mode; returns 0 on success, a negative code on rejection,
// kDispChangeFailed when the switch failed. A frequency of kDisplayOwnRate asks for the
// rate the display runs at now.
std::int32_t SwitchDisplayMode(int width, int height, int bitsPerPixel, int frequency);
// Returns to the display mode kept in the system settings.
void RestoreDisplayMode();
Handle CreatePopupWindow(std::uint32_t exStyle, const char* className, const char* caption,
                         std::uint32_t style, int x, int y, int width, int height, Handle instance);
bool DestroyPopupWindow(Handle wnd);

// --- device and rendering contexts ---------------------------------------------------
Handle GetWindowDeviceContext(Handle wnd);
bool ReleaseWindowDeviceContext(Handle wnd, Handle dc);
int ChoosePixelFormatFor(Handle dc, const PixelFormatRequest& request);  // 0 on failure
bool SetPixelFormatOf(Handle dc, int format, const PixelFormatRequest& request);
Handle CreateGlContext(Handle dc);
bool MakeGlContextCurrent(Handle dc, Handle rc);  // rc 0: no context current
bool DeleteGlContext(Handle rc);
void SwapWindowBuffers(Handle dc);

// --- timer, focus, messages ----------------------------------------------------------
void StartTimer(Handle wnd, std::uintptr_t id, std::uint32_t milliseconds);
void ShowAndActivate(Handle wnd);  // show, bring to the foreground, take the keyboard focus
bool PeekNextMessage(Message& msg);  // removes it from the queue; false when empty
void TranslateKeyMessage(const Message& msg);
LResult DispatchToWindow(const Message& msg);
void PostQuit(int exitCode);
LResult DefaultWindowProc(Handle wnd, std::uint32_t message, WParam wParam, LParam lParam);
// What the frame just drawn shows: the model on the plate (its digit key's state, or the
// opened model's), the hologram, the help lines, and whether a model import's line is on
// the HUD. Called once a frame, before its swap. A page tells its own controls when it
// changes (which model button is the current one, the toggles' pressed state, a line of
// its own kept off the import line); a desktop window has nothing to tell and ignores it.
void ReportShownState(std::int32_t model, bool hologram, bool help, bool importLine);

// --- cursor and mouse capture (screen pixels) ----------------------------------------
void GetCursorScreenPos(std::int32_t& x, std::int32_t& y);
void SetCursorScreenPos(std::int32_t x, std::int32_t y);
int ShowMouseCursor(bool show);  // the platform's show counter after the call
void CaptureMouse(Handle wnd);
void ReleaseMouse();
// The window has the keyboard focus now, and has kept it since the last call: false
// once after the focus went away and came back in between (a message box takes it while
// it is up), so that the caller sees every loss.
bool WindowHasFocus(Handle wnd);
// The pointer is over the window's client area now (a full-screen window is always
// under it).
bool PointerOverWindow(Handle wnd);

// --- a window that cannot be seen -------------------------------------------------------
// False while nothing of the window can be seen: hidden, minimised, or wholly covered
// where the window system tells (X11 without a compositor, Windows). True on the page,
// whose browser stops the animation frames of a hidden page itself.
bool WindowCanBeSeen(Handle wnd);
// Gives the time to the system until a message is waiting or the milliseconds have passed
// (at most a few dozen: the unseen window's next frame, the loop's pacing while a clip
// records); true when one is waiting. A timer that falls due meanwhile counts as a
// message. It may return early, and a message it sees stays for PeekNextMessage.
bool WaitForMessage(std::uint32_t milliseconds);

// --- analog input: a touch screen's stick and finger, game controllers -----------------
// What the hand gave beside the keys and the mouse since the last call. The walk is a
// vector (held, read each frame); the looks are deltas (used up by the call).
struct AnalogInput {
  float walkForward = 0.0f;  // -1..1: 1 walks forward at W's speed, -1 back at S's
  float walkRight = 0.0f;    // -1..1: 1 steps right at D's speed, -1 left at A's
  float turnLeft = 0.0f;     // degrees the heading turns left (negative: right), exactly
  float tiltDown = 0.0f;     // degrees the view tilts down (negative: up), exactly
  // A finger dragged on the view, in widths of the view (right and down positive): the
  // program turns by its field of view times this, so the scene follows the finger.
  float dragRight = 0.0f;
  float dragDown = 0.0f;
  int modelStep = 0;         // next (+1) or previous (-1) model, as often as pressed
};
// Fills input with what came since the last call (all zero where nothing did).
void TakeAnalogInput(AnalogInput& input);

// --- dialogs --------------------------------------------------------------------------
// A modal box with no owner window and an OK button; returns when the user closed it.
void ShowMessageBox(const char* text, const char* title, std::uint32_t flags);
// The command line's answer (help, version, a usage error), written as is: on standard
// output, or on standard error when isError. A Windows program started from a console
// writes to that console; with no console and no standard handles it shows the text in a
// box (an error box when isError).
void WriteCommandLineText(const std::string& text, bool isError);
// The program's arguments after its name, as UTF-8: argv as it is on Linux and the page;
// on Windows from the wide command line, since argv there holds only what the ANSI code
// page can.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// --- program file, directories, files -------------------------------------------------
std::string ModuleFileName();  // full path of the program file
std::string CurrentDirectory();
bool FileExists(const char* name);  // true for an existing file, false for a directory
// The file's size in bytes; -1 when it is no file or its size cannot be learned. Never
// waits for a file still on its way. Names as for ReadWholeFile.
std::int64_t FileSize(const std::string& name);
// Reads the whole file. Returns 0 on success or the system's error code in Win32
// numbering: 2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, any other value the system's own code. Names may use '\' between parts.
int ReadWholeFile(const std::string& name, std::vector<char>& contents);
// True while the file is still on its way (the page's data that comes after its first
// frame; never on a desktop): reading it now would wait until it is in, so a program
// that keeps drawing asks first. When its download fails the answer turns false with
// the file not there; asked again after that (the user chooses it again), the platform
// sets it on its way once more and the answer is true. Names as for ReadWholeFile.
bool FileArriving(const std::string& name);
// True while the file is among the data still on its way, learned without asking for it:
// no line on the page, no new download, no wait (never on a desktop). Names as for
// ReadWholeFile.
bool FileComing(const std::string& name);
// The name with the current directory in front when it is relative ("" on failure).
std::string AbsolutePath(const std::string& name);
bool DirectoryExists(const std::string& name);
bool ChangeCurrentDirectory(const std::string& dir);
// The full path of a program of that name in the program file's own folder (with the
// platform's suffix for programs).
std::string ProgramBesideThisOne(const char* name);
// A new empty file, readable only by this user, in the system's folder for temporary
// files, its name ending in suffix; "" on failure. Its name tells which process made it.
std::string CreateTemporaryFile(const char* suffix);
// Removes the temporary files (and the hidden siblings the model tool writes beside them)
// that runs of this program ended outright left behind: those of this user whose process
// is gone. Never one a live process made.
void RemoveLeftoverTemporaryFiles();
bool RemoveFile(const std::string& name);

// --- helper programs run beside this one (the model tool) ------------------------------
// How a helper program ended, or why it never ran.
struct ProgramEnd {
  enum class Kind {
    Exited,      // it ended by itself; code is its exit code
    NotFound,    // there is no such program file
    NotAllowed,  // it may not be run (no permission, a file system mounted noexec)
    NotStarted,  // it could not be started for another reason; code is the system's error
    Crashed,     // it was ended by a fault: code is the signal (Linux) or the exception
                 // code (Windows, an NTSTATUS such as 0xC0000005)
    Failed,      // the platform's runner itself failed (the page's worker; the text says why)
                 // or how the program ended could not be learned (code: the system's error)
  };
  Kind kind = Kind::Exited;
  std::uint32_t code = 0;
};
// Starts the program (a full path) with these arguments, with no window of its own and
// its standard error read through a pipe, and returns at once: the job, or 0 when it
// could not be started (why in failure).
Handle StartProgram(const std::string& program, const std::vector<std::string>& args, ProgramEnd& failure);
// Never waits. Appends to text what the program wrote on standard error since the last
// call; returns true once it has ended and everything it wrote has been read, with how it
// ended in end: the job is then gone.
bool PollProgram(Handle job, std::string& text, ProgramEnd& end);
// Ends the program (and the readers it runs for itself) and returns at once, never
// waiting for it. Linux asks first (SIGTERM to its group, which lets the model tool undo a
// write it is in) and kills once the grace of kCancelGraceMs is over; Windows and the page
// end it outright. The job stays until a poll returns true: poll it on, once a frame, for
// its end (after which a file the program was writing can be cleared away).
inline constexpr std::uint32_t kCancelGraceMs = 1000;
void CancelProgram(Handle job);
// The first file of a drop that WM_DROPFILES announced; frees the drop. "" when there
// is none.
std::string DroppedFileName(WParam drop);
// The program is done with a file it was handed by a drop: where the platform keeps
// dropped files itself (the page's in-memory file system) they go, with the rest of their
// drop's folder; a file on a disk stays where it is.
void ReleaseDroppedFile(const std::string& file);

// --- a picture of the view ------------------------------------------------------------
// How saving a picture of the view ended.
struct PictureSaved {
  enum class Kind {
    Saved,           // written whole under name (the page: handed to the browser's download)
    Shared,          // the page's share sheet took it under name
    ShareCancelled,  // the user closed the page's share sheet without sharing: nothing to say
    ShareFailed,     // the page's share sheet failed: code is a ShareFailure
    NoSpace,         // the disk (or the user's quota) is full
    NoPermission,    // the folder may not be written (or made)
    Failed,          // another failure: code is the system's error
  };
  Kind kind = Kind::Saved;
  std::string name;  // the picture's file name, without its folder
  std::uint32_t code = 0;
};
// Why a share failed (the code of PictureSaved::Kind::ShareFailed).
enum ShareFailure : std::uint32_t {
  kShareFailedOther = 0,     // another reason the browser gives
  kShareNotAllowed = 1,      // the browser did not allow it (a permission, a user gesture)
  kSharePictureRefused = 2,  // the browser did not take the picture (its type or its size)
  kSharePictureNotMade = 3,  // the page could not make the PNG
};
// Starts saving a picture of the view: width x height pixels of 4 bytes (red, green, blue
// and an alpha that is dropped), the bottom row first as glReadPixels gives them. It
// becomes a PNG named "Vitrelle YYYY-MM-DD HH.MM.SS.png" after the local time of this
// call (" (2)", " (3)" ... before ".png" while that name is taken) in the user's folder
// for pictures, made when missing (the page: a download, or the share sheet when the
// page's Share asked for it, which ends once the share sheet has closed). An existing
// file is never replaced and a picture is never left partly written under its name.
// Returns at once, the pixels taken over: the encoding and the writing go on beside the
// program. false (pixels left alone) while the save started before has not been polled
// to its end.
bool StartPictureSave(int width, int height, std::vector<std::uint8_t>& rgba);
// Never waits: true once, when the save started last has ended, with how in result.
bool PollPictureSave(PictureSaved& result);

// --- a clip of the view ------------------------------------------------------------------
struct ClipSaved {            // how saving a clip ended
  enum class Kind { Saved, Shared, NoSpace, NoPermission, Failed };
  Kind kind = Kind::Failed;
  std::string name;           // the file's name (Saved), without its folder
  std::string folder;         // where it went (Saved), as the user reads it
  int code = 0;               // the system's error (Failed)
};
// Starts a clip of width x height pixels (both even) at 30 frames a second, its file in the
// user's Videos folder named after the local time. false when a clip runs or its result has
// not been polled yet. The encoding and writing run beside the program.
bool StartClip(int width, int height);
// One frame of the running clip: RGBA rows bottom-up, as glReadPixels gives them, of the
// clip's size. Never waits for the encoder (it may take the vector's buffer).
void AddClipFrame(std::vector<std::uint8_t>& rgba);
// Ends the running clip: what was recorded is finished and given its name beside the program.
void FinishClip();
// The program ends during a clip: its encoder stops and nothing is left under a clip's name.
void AbandonClip();
// Never waits: true once, when the clip finished last has been written (or failed).
bool PollClipSave(ClipSaved& result);

// --- screen font ------------------------------------------------------------------------
// Fills the 256 display lists listBase .. listBase+255 with the glyphs of the HUD font
// (Arial bold, 14 pixels character height), byte values read as code page 1251. Each
// list draws its glyph as a bitmap at the raster position and advances it. metrics gets
// each list's advance and the box of the pixels it can light, in pixels from the raster
// position (x right, y up; no pixels: left == right); a byte that draws nothing gets zeros.
struct GlyphMetrics {
  std::int32_t advance = 0;
  std::int32_t left = 0, right = 0, bottom = 0, top = 0;
};
void BuildFontGlyphLists(Handle dc, std::uint32_t listBase, GlyphMetrics (&metrics)[256]);

// --- floating point -----------------------------------------------------------------
// Masks every floating-point exception for the rest of the run.
void MaskFloatingPointExceptions();

}  // namespace plat
