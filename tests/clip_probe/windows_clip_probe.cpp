// A console program of the Windows tree for the clip test under Wine (not part of any
// package): what the Windows exe's clips rest on, one job per command.
//   encode W H N FILE  N frames of a moving pattern through the cross-built openh264,
//                      the H.264 stream written to FILE; prints "encoded N frames in MS ms"
//   place FOLDER N     N clips' files of one second written into FOLDER by the backend's
//                      WriteClipInto (win32/clips.cpp), "" for its Videos folder; prints
//                      "placed NAME" or "failed CODE KIND" for each
//   media-foundation   what Media Foundation offers for H.264 here: its encoders and
//                      decoders, and whether a sink writer takes an MP4 of H.264
#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wels/codec_api.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/shared/clips.h"

namespace {

// Returns 2, so that a caller can tell a wrong command line from a job that could not be done,
// which returns 1.
int Usage() {
  std::fprintf(stderr, "usage: windows_clip_probe encode W H N FILE | place FOLDER N | media-foundation\n");
  return 2;
}

// Sets up the encoder, then feeds it generated I420 frames one by one and appends what each yields
// to the file. The caller must pass an even, positive width and height, because the chroma planes
// and their strides are halves of them.
int Encode(int width, int height, int frames, const char* path) {
  ISVCEncoder* encoder = nullptr;
  if (WelsCreateSVCEncoder(&encoder) != 0 || encoder == nullptr) {
    std::fprintf(stderr, "windows_clip_probe: %s: no encoder\n", path);
    return 1;
  }
  SEncParamExt p;
  encoder->GetDefaultParams(&p);
  p.iUsageType = CAMERA_VIDEO_REAL_TIME;
  p.iPicWidth = width;
  p.iPicHeight = height;
  p.iTargetBitrate = 2'000'000;
  p.iRCMode = RC_BITRATE_MODE;
  p.fMaxFrameRate = 30.0f;
  // One spatial layer that is the whole picture, so its size, rate and bitrate repeat those set
  // above for the stream.
  p.iSpatialLayerNum = 1;
  p.sSpatialLayers[0].iVideoWidth = width;
  p.sSpatialLayers[0].iVideoHeight = height;
  p.sSpatialLayers[0].fFrameRate = 30.0f;
  p.sSpatialLayers[0].iSpatialBitrate = p.iTargetBitrate;
  p.sSpatialLayers[0].uiProfileIdc = PRO_MAIN;
  // Counted in frames: at 30 frames a second a new intra frame comes every two seconds.
  p.uiIntraPeriod = 60;
  if (const int e = encoder->InitializeExt(&p); e != 0) {
    std::fprintf(stderr, "windows_clip_probe: %s: InitializeExt failed (%d)\n", path, e);
    return 1;
  }
  // Opened only once the encoder has accepted its settings, so a refused size leaves an existing
  // file as it was; "wb" empties it.
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "windows_clip_probe: %s: cannot write\n", path);
    return 1;
  }
  // I420 keeps one byte of luma per pixel and one byte of each chroma per 2x2 block: 640x480 gives
  // 307200 bytes of y and 76800 each of u and v.
  std::vector<unsigned char> y(static_cast<std::size_t>(width) * height), u(y.size() / 4), v(y.size() / 4);
  const auto start = std::chrono::steady_clock::now();
  // The remainder keeps luma within 16 to 235, the range of video levels. The top left pixel
  // starts at 16, gains 4 a frame and is back at 16 in frame 55, where 4 * 55 = 220.
  for (int f = 0; f < frames; ++f) {
    // A diagonal ramp that slides by four pixels a frame, over a flat chroma.
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) y[static_cast<std::size_t>(r) * width + c] = static_cast<unsigned char>(16 + (r + c + 4 * f) % 220);
    // Each chroma plane has one value per frame, drifting over a cycle of 64 frames: u climbs from
    // 96 to 159 while v falls from 160 to 97.
    std::fill(u.begin(), u.end(), static_cast<unsigned char>(96 + f % 64));
    std::fill(v.begin(), v.end(), static_cast<unsigned char>(160 - f % 64));
    SSourcePicture pic{};
    pic.iColorFormat = videoFormatI420;
    pic.iPicWidth = width;
    pic.iPicHeight = height;
    pic.iStride[0] = width;
    pic.iStride[1] = pic.iStride[2] = width / 2;
    pic.pData[0] = y.data();
    pic.pData[1] = u.data();
    pic.pData[2] = v.data();
    // Milliseconds, multiplied before dividing so that the rounding does not add up: frames 1, 2
    // and 3 get 33, 66 and 100.
    pic.uiTimeStamp = static_cast<long long>(f) * 1000 / 30;
    SFrameBSInfo info{};
    if (const int e = encoder->EncodeFrame(&pic, &info); e != 0) {
      std::fprintf(stderr, "windows_clip_probe: %s: frame %d failed (%d)\n", path, f, e);
      std::fclose(out);
      return 1;
    }
    for (int l = 0; l < info.iLayerNum; ++l) {
      const SLayerBSInfo& layer = info.sLayerInfo[l];
      // The NAL units of a layer lie one after another in pBsBuf, so the sum of their lengths is
      // the size of the whole layer and one write takes them all.
      int bytes = 0;
      for (int n = 0; n < layer.iNalCount; ++n) bytes += layer.pNalLengthInByte[n];
      std::fwrite(layer.pBsBuf, 1, static_cast<std::size_t>(bytes), out);
    }
  }
  // The time covers making the pattern and writing the stream as well as encoding, but not the
  // encoder's setup.
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::fclose(out);
  encoder->Uninitialize();
  WelsDestroySVCEncoder(encoder);
  std::printf("encoded %d frames in %.0f ms\n", frames, ms);
  return 0;
}

// A clip that fails is reported in its printed line only: the return value is 1 just when there is
// no folder to write to.
int Place(const std::string& given, int count) {
  const std::string folder = given.empty() ? plat::shared::VideosFolder() : given;
  if (folder.empty()) {
    std::fprintf(stderr, "windows_clip_probe: no Videos folder\n");
    return 1;
  }
  std::printf("folder %s\n", folder.c_str());
  // A fixed local time, 2 January 2027 03:04:05, given to every clip, so the time cannot tell one
  // from another. tm_year counts from 1900 and tm_mon from 0.
  std::tm when{};
  when.tm_year = 2027 - 1900;
  when.tm_mon = 0;
  when.tm_mday = 2;
  when.tm_hour = 3;
  when.tm_min = 4;
  when.tm_sec = 5;
  for (int i = 0; i < count; ++i) {
    // Five bytes, "clip" and a digit, show which call wrote which file; the digit repeats after
    // ten clips.
    const std::vector<std::uint8_t> bytes{'c', 'l', 'i', 'p', static_cast<std::uint8_t>('0' + i % 10)};
    const plat::ClipSaved r = plat::shared::WriteClipInto(folder, bytes, when);
    using Kind = plat::ClipSaved::Kind;
    if (r.kind == Kind::Saved)
      std::printf("placed %s\n", r.name.c_str());
    else
      std::printf("failed %d %s\n", r.code,
                  r.kind == Kind::NoSpace ? "no-space" : r.kind == Kind::NoPermission ? "no-permission" : "other");
  }
  return 0;
}

// A null in or out leaves that side of the transform unrestricted.
void PrintTransforms(const char* what, const GUID& category, const MFT_REGISTER_TYPE_INFO* in,
                     const MFT_REGISTER_TYPE_INFO* out) {
  IMFActivate** found = nullptr;
  UINT32 count = 0;
  const HRESULT hr = MFTEnumEx(category, MFT_ENUM_FLAG_ALL, in, out, &found, &count);
  std::printf("%s: hr 0x%08lx, %u\n", what, static_cast<unsigned long>(hr), static_cast<unsigned>(count));
  // The caller owns both the activation objects and the array that holds them, so each object is
  // released before the array is freed.
  for (UINT32 i = 0; i < count; ++i) found[i]->Release();
  CoTaskMemFree(found);
}

int MediaFoundation() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const HRESULT started = MFStartup(MF_VERSION, MFSTARTUP_FULL);
  std::printf("MFStartup: hr 0x%08lx\n", static_cast<unsigned long>(started));
  // The printed codes are the result here, so a failing step still ends with 0.
  if (FAILED(started)) return 0;
  const MFT_REGISTER_TYPE_INFO h264{MFMediaType_Video, MFVideoFormat_H264};
  // Encoders are matched by what they put out and decoders by what they take in, hence the swapped
  // arguments.
  PrintTransforms("H.264 encoders", MFT_CATEGORY_VIDEO_ENCODER, nullptr, &h264);
  PrintTransforms("H.264 decoders", MFT_CATEGORY_VIDEO_DECODER, &h264, nullptr);
  // The sink writer's own way: an MP4 stream of H.264 fed with RGB32 frames needs an
  // encoder between the two, which SetInputMediaType looks for.
  wchar_t temp[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // With 0 as its number this call creates an empty file to claim a unique name. Only the name is
  // wanted, so the file is deleted, and ".mp4" is added because the sink writer picks the
  // container from the extension.
  GetTempFileNameW(temp, L"vmf", 0, path);
  DeleteFileW(path);
  std::wstring mp4 = std::wstring(path) + L".mp4";
  IMFSinkWriter* writer = nullptr;
  HRESULT hr = MFCreateSinkWriterFromURL(mp4.c_str(), nullptr, nullptr, &writer);
  std::printf("sink writer: hr 0x%08lx\n", static_cast<unsigned long>(hr));
  if (SUCCEEDED(hr)) {
    IMFMediaType* outType = nullptr;
    IMFMediaType* inType = nullptr;
    MFCreateMediaType(&outType);
    outType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    outType->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
    outType->SetUINT32(MF_MT_AVG_BITRATE, 2'000'000);
    outType->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    MFSetAttributeSize(outType, MF_MT_FRAME_SIZE, 640, 480);
    MFSetAttributeRatio(outType, MF_MT_FRAME_RATE, 30, 1);
    MFSetAttributeRatio(outType, MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
    DWORD stream = 0;
    hr = writer->AddStream(outType, &stream);
    std::printf("H.264 stream: hr 0x%08lx\n", static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr)) {
      MFCreateMediaType(&inType);
      inType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
      inType->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
      inType->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
      // Same size, rate and pixel shape as the output type, which leaves only the change from
      // RGB32 to H.264 to be found.
      MFSetAttributeSize(inType, MF_MT_FRAME_SIZE, 640, 480);
      MFSetAttributeRatio(inType, MF_MT_FRAME_RATE, 30, 1);
      MFSetAttributeRatio(inType, MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
      hr = writer->SetInputMediaType(stream, inType, nullptr);
      std::printf("RGB32 input: hr 0x%08lx\n", static_cast<unsigned long>(hr));
      inType->Release();
    }
    outType->Release();
    // Released before the file is deleted and before MFShutdown, as the writer may still hold the
    // file open.
    writer->Release();
  }
  DeleteFileW(mp4.c_str());
  MFShutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "encode" && argc == 6) {
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]), n = std::atoi(argv[4]);
    // atoi gives 0 for text that is no number, so such arguments are refused here too.
    if (w <= 0 || h <= 0 || w % 2 != 0 || h % 2 != 0 || n <= 0) return Usage();
    return Encode(w, h, n, argv[5]);
  }
  // A count that is no number reads as 0: the folder is printed and no clip is written.
  if (command == "place" && argc == 4) return Place(argv[2], std::atoi(argv[3]));
  if (command == "media-foundation" && argc == 2) return MediaFoundation();
  return Usage();
}
