// The desktop backends' clip (sdl/ and win32/): frames go to a thread of the clip's own,
// which turns each into YUV 4:2:0, encodes it with openh264 and keeps the coded frames;
// at the end it writes the MP4 (the index first) and hands it to the backend's
// WriteClipInto. The loop only moves buffers in and out under a lock. One clip at a time.
#include "platform/shared/clips.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <wels/codec_api.h>

#include "platform/shared/pictures.h"

namespace plat {

namespace shared {

struct ClipStream {
  ISVCEncoder* encoder = nullptr;
  int width = 0, height = 0;
  std::vector<std::uint8_t> yuv;
  std::vector<std::uint8_t> sps, pps;
  std::vector<std::uint8_t> media;  // the coded frames, each NAL behind its 4-byte length
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint32_t> syncs;  // 1-based numbers of the frames that start afresh
  ~ClipStream() {
    if (encoder != nullptr) {
      encoder->Uninitialize();
      WelsDestroySVCEncoder(encoder);
    }
  }
};

void ClipStreamDeleter::operator()(ClipStream* s) const { delete s; }

namespace {

// RGBA rows bottom-up into I420 top-down, BT.601 studio range (what a player assumes of
// a stream that says nothing of its colours); each chroma sample averages its 2x2 block.
void RgbaToI420(const std::uint8_t* rgba, int w, int h, std::uint8_t* out) {
  std::uint8_t* yPlane = out;
  std::uint8_t* uPlane = out + static_cast<std::size_t>(w) * h;
  std::uint8_t* vPlane = uPlane + static_cast<std::size_t>(w / 2) * (h / 2);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = rgba + static_cast<std::size_t>(h - 1 - y) * w * 4;
    std::uint8_t* to = yPlane + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x, row += 4)
      to[x] = static_cast<std::uint8_t>((66 * row[0] + 129 * row[1] + 25 * row[2] + 128 + (16 << 8)) >> 8);
  }
  for (int y = 0; y < h / 2; ++y) {
    const std::uint8_t* top = rgba + static_cast<std::size_t>(h - 1 - 2 * y) * w * 4;
    const std::uint8_t* bottom = rgba + static_cast<std::size_t>(h - 2 - 2 * y) * w * 4;
    for (int x = 0; x < w / 2; ++x) {
      const std::uint8_t* a = top + x * 8;
      const std::uint8_t* b = bottom + x * 8;
      const int r = a[0] + a[4] + b[0] + b[4];
      const int g = a[1] + a[5] + b[1] + b[5];
      const int bl = a[2] + a[6] + b[2] + b[6];
      // The sums are four samples: the coefficients' 8 bits and the 4 samples' 2 bits.
      uPlane[static_cast<std::size_t>(y) * (w / 2) + x] =
          static_cast<std::uint8_t>((-38 * r - 74 * g + 112 * bl + 512 + (128 << 10)) >> 10);
      vPlane[static_cast<std::size_t>(y) * (w / 2) + x] =
          static_cast<std::uint8_t>((112 * r - 94 * g - 18 * bl + 512 + (128 << 10)) >> 10);
    }
  }
}

// --- the MP4 boxes -------------------------------------------------------------------
struct Box {
  std::vector<std::uint8_t>& out;
  std::size_t start;
  Box(std::vector<std::uint8_t>& o, const char* type) : out(o), start(o.size()) {
    U32(0);
    out.insert(out.end(), type, type + 4);
  }
  ~Box() {
    const std::uint32_t size = static_cast<std::uint32_t>(out.size() - start);
    for (int i = 0; i < 4; ++i) out[start + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  }
  void U8(std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
  void U16(std::uint32_t v) {
    U8(v >> 8);
    U8(v);
  }
  void U32(std::uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void Bytes(const std::vector<std::uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }
  void Zeros(std::size_t n) { out.insert(out.end(), n, 0); }
  // Version 0 and no flags.
  void FullHeader() { U32(0); }
  // The unity matrix of the movie and track headers.
  void Matrix() {
    const std::uint32_t m[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (std::uint32_t v : m) U32(v);
  }
};

constexpr std::uint32_t kMovieScale = 1000;
constexpr std::uint32_t kMediaScale = 15360;  // a frame is 512 of these
constexpr std::uint32_t kFrameTicks = kMediaScale / kClipFramesPerSecond;

// ftyp and moov, with the media's place in the file given: the chunk offsets point past
// themselves into the mdat that follows.
void WriteHeader(std::vector<std::uint8_t>& out, const ClipStream& s, std::uint32_t mediaOffset) {
  const std::uint32_t frames = static_cast<std::uint32_t>(s.sizes.size());
  {
    Box ftyp(out, "ftyp");
    out.insert(out.end(), {'i', 's', 'o', 'm'});
    ftyp.U32(0x200);
    for (const char* brand : {"isom", "iso2", "avc1", "mp41"}) out.insert(out.end(), brand, brand + 4);
  }
  Box moov(out, "moov");
  {
    Box mvhd(out, "mvhd");
    mvhd.FullHeader();
    mvhd.U32(0);
    mvhd.U32(0);
    mvhd.U32(kMovieScale);
    mvhd.U32(static_cast<std::uint32_t>(std::uint64_t{frames} * kMovieScale / kClipFramesPerSecond));
    mvhd.U32(0x10000);  // rate 1.0
    mvhd.U16(0x100);    // volume 1.0
    mvhd.Zeros(10);
    mvhd.Matrix();
    mvhd.Zeros(24);
    mvhd.U32(2);  // the next track's id
  }
  Box trak(out, "trak");
  {
    Box tkhd(out, "tkhd");
    tkhd.U32(3);  // version 0, enabled and in the movie
    tkhd.U32(0);
    tkhd.U32(0);
    tkhd.U32(1);
    tkhd.U32(0);
    tkhd.U32(static_cast<std::uint32_t>(std::uint64_t{frames} * kMovieScale / kClipFramesPerSecond));
    tkhd.Zeros(8);
    tkhd.U16(0);  // layer
    tkhd.U16(0);  // alternate group
    tkhd.U16(0);  // volume: a video track has none
    tkhd.U16(0);
    tkhd.Matrix();
    tkhd.U32(static_cast<std::uint32_t>(s.width) << 16);
    tkhd.U32(static_cast<std::uint32_t>(s.height) << 16);
  }
  Box mdia(out, "mdia");
  {
    Box mdhd(out, "mdhd");
    mdhd.FullHeader();
    mdhd.U32(0);
    mdhd.U32(0);
    mdhd.U32(kMediaScale);
    mdhd.U32(frames * kFrameTicks);
    mdhd.U16(0x55C4);  // language "und"
    mdhd.U16(0);
  }
  {
    Box hdlr(out, "hdlr");
    hdlr.FullHeader();
    hdlr.U32(0);
    out.insert(out.end(), {'v', 'i', 'd', 'e'});
    hdlr.Zeros(12);
    const char name[] = "VideoHandler";
    out.insert(out.end(), name, name + sizeof name);
  }
  Box minf(out, "minf");
  {
    Box vmhd(out, "vmhd");
    vmhd.U32(1);
    vmhd.Zeros(8);
  }
  {
    Box dinf(out, "dinf");
    Box dref(out, "dref");
    dref.FullHeader();
    dref.U32(1);
    Box url(out, "url ");
    url.U32(1);  // the media is in this file
  }
  Box stbl(out, "stbl");
  {
    Box stsd(out, "stsd");
    stsd.FullHeader();
    stsd.U32(1);
    Box avc1(out, "avc1");
    avc1.Zeros(6);
    avc1.U16(1);  // data reference
    avc1.Zeros(16);
    avc1.U16(static_cast<std::uint32_t>(s.width));
    avc1.U16(static_cast<std::uint32_t>(s.height));
    avc1.U32(0x480000);  // 72 dpi
    avc1.U32(0x480000);
    avc1.U32(0);
    avc1.U16(1);   // one frame a sample
    avc1.Zeros(32);  // no compressor name
    avc1.U16(0x18);  // depth
    avc1.U16(0xFFFF);
    Box avcC(out, "avcC");
    avcC.U8(1);
    avcC.U8(s.sps.size() > 1 ? s.sps[1] : 0);  // profile, its constraints and level
    avcC.U8(s.sps.size() > 2 ? s.sps[2] : 0);
    avcC.U8(s.sps.size() > 3 ? s.sps[3] : 0);
    avcC.U8(0xFF);  // lengths of 4 bytes
    avcC.U8(0xE1);  // one sequence parameter set
    avcC.U16(static_cast<std::uint32_t>(s.sps.size()));
    avcC.Bytes(s.sps);
    avcC.U8(1);
    avcC.U16(static_cast<std::uint32_t>(s.pps.size()));
    avcC.Bytes(s.pps);
    if (s.sps.size() > 1 && s.sps[1] >= 100) {
      avcC.U8(0xFC | 1);  // 4:2:0
      avcC.U8(0xF8);      // 8 bits
      avcC.U8(0xF8);
      avcC.U8(0);
    }
  }
  {
    Box stts(out, "stts");
    stts.FullHeader();
    stts.U32(1);
    stts.U32(frames);
    stts.U32(kFrameTicks);
  }
  {
    Box stss(out, "stss");
    stss.FullHeader();
    stss.U32(static_cast<std::uint32_t>(s.syncs.size()));
    for (std::uint32_t n : s.syncs) stss.U32(n);
  }
  {
    Box stsc(out, "stsc");  // all frames in one chunk
    stsc.FullHeader();
    stsc.U32(1);
    stsc.U32(1);
    stsc.U32(frames);
    stsc.U32(1);
  }
  {
    Box stsz(out, "stsz");
    stsz.FullHeader();
    stsz.U32(0);
    stsz.U32(frames);
    for (std::uint32_t n : s.sizes) stsz.U32(n);
  }
  {
    Box stco(out, "stco");
    stco.FullHeader();
    stco.U32(1);
    stco.U32(mediaOffset);
  }
}

}  // namespace

ClipStreamPtr OpenClipStream(int width, int height, int& error) {
  ClipStreamPtr s(new ClipStream);
  s->width = width;
  s->height = height;
  error = WelsCreateSVCEncoder(&s->encoder);
  if (error != 0 || s->encoder == nullptr) {
    s->encoder = nullptr;
    if (error == 0) error = -1;
    return nullptr;
  }
  int quiet = WELS_LOG_QUIET;  // its reasons come back as the result's code
  s->encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);
  SEncParamExt p;
  s->encoder->GetDefaultParams(&p);
  const double area = double(width) * height / (1024.0 * 768.0);
  p.iUsageType = CAMERA_VIDEO_REAL_TIME;
  p.iPicWidth = width;
  p.iPicHeight = height;
  // A small clip keeps more than its share of the bits (its detail is finer).
  p.iTargetBitrate = static_cast<int>(kClipBitsPerSecond * (area < 1.0 ? std::sqrt(area) : area));
  p.iMaxBitrate = static_cast<int>(p.iTargetBitrate * (2.5 / 2.2));
  p.iRCMode = RC_BITRATE_MODE;
  p.fMaxFrameRate = kClipFramesPerSecond;
  p.iTemporalLayerNum = 1;
  p.iSpatialLayerNum = 1;
  p.bEnableFrameSkip = false;  // every frame drawn is a frame of the clip
  p.uiIntraPeriod = 2 * kClipFramesPerSecond;
  p.iEntropyCodingModeFlag = 1;  // CABAC, which Main and High profile carry
  p.eSpsPpsIdStrategy = CONSTANT_ID;
  p.iMultipleThreadIdc = 1;
  p.bEnableDenoise = false;
  p.bEnableBackgroundDetection = false;
  SSpatialLayerConfig& layer = p.sSpatialLayers[0];
  layer.iVideoWidth = width;
  layer.iVideoHeight = height;
  layer.fFrameRate = kClipFramesPerSecond;
  layer.iSpatialBitrate = p.iTargetBitrate;
  layer.iMaxSpatialBitrate = p.iMaxBitrate;
  layer.uiProfileIdc = PRO_HIGH;
  layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
  error = s->encoder->InitializeExt(&p);
  if (error != 0) return nullptr;
  int format = videoFormatI420;
  s->encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
  s->yuv.resize(static_cast<std::size_t>(width) * height * 3 / 2);
  return s;
}

bool EncodeClipFrame(ClipStream& s, const std::vector<std::uint8_t>& rgba, int& error) {
  const int w = s.width, h = s.height;
  if (rgba.size() < static_cast<std::size_t>(w) * h * 4) {
    error = -1;
    return false;
  }
  RgbaToI420(rgba.data(), w, h, s.yuv.data());
  SSourcePicture pic{};
  pic.iColorFormat = videoFormatI420;
  pic.iPicWidth = w;
  pic.iPicHeight = h;
  pic.iStride[0] = w;
  pic.iStride[1] = pic.iStride[2] = w / 2;
  pic.pData[0] = s.yuv.data();
  pic.pData[1] = pic.pData[0] + static_cast<std::size_t>(w) * h;
  pic.pData[2] = pic.pData[1] + static_cast<std::size_t>(w / 2) * (h / 2);
  pic.uiTimeStamp = static_cast<long long>(s.sizes.size()) * 1000 / kClipFramesPerSecond;
  SFrameBSInfo info{};
  error = s.encoder->EncodeFrame(&pic, &info);
  if (error != cmResultSuccess) return false;
  if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid) {
    // A frame the encoder would not code repeats the one before (frame skipping is off,
    // so this should not happen): the count of frames stays that of the frames drawn.
    if (s.sizes.empty()) return true;
    const std::uint32_t size = s.sizes.back();
    const std::size_t from = s.media.size() - size;
    s.media.insert(s.media.end(), s.media.begin() + static_cast<std::ptrdiff_t>(from), s.media.end());
    s.sizes.push_back(size);
    return true;
  }
  const std::size_t before = s.media.size();
  bool sync = false;
  for (int l = 0; l < info.iLayerNum; ++l) {
    const SLayerBSInfo& layerInfo = info.sLayerInfo[l];
    const std::uint8_t* p = layerInfo.pBsBuf;
    for (int n = 0; n < layerInfo.iNalCount; ++n) {
      const int length = layerInfo.pNalLengthInByte[n];
      // Each NAL comes behind a start code of 4 (or 3) bytes.
      int skip = 0;
      if (length >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1)
        skip = 4;
      else if (length >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1)
        skip = 3;
      const std::uint8_t* nal = p + skip;
      const std::size_t size = static_cast<std::size_t>(length - skip);
      p += length;
      if (size == 0) continue;
      const int type = nal[0] & 0x1F;
      if (type == 7) {
        if (s.sps.empty()) s.sps.assign(nal, nal + size);
        continue;
      }
      if (type == 8) {
        if (s.pps.empty()) s.pps.assign(nal, nal + size);
        continue;
      }
      if (type == 5) sync = true;
      for (int i = 0; i < 4; ++i) s.media.push_back(static_cast<std::uint8_t>(size >> (24 - 8 * i)));
      s.media.insert(s.media.end(), nal, nal + size);
    }
  }
  s.sizes.push_back(static_cast<std::uint32_t>(s.media.size() - before));
  if (sync) s.syncs.push_back(static_cast<std::uint32_t>(s.sizes.size()));
  return true;
}

std::vector<std::uint8_t> FinishClipStream(ClipStream& s) {
  std::vector<std::uint8_t> out;
  if (s.sizes.empty()) return out;
  // The header's size does not depend on where the media starts: write it once to learn
  // that size, then again with the media's offset.
  WriteHeader(out, s, 0);
  const std::uint32_t offset = static_cast<std::uint32_t>(out.size() + 8);
  out.clear();
  WriteHeader(out, s, offset);
  const std::uint32_t mdatSize = static_cast<std::uint32_t>(s.media.size() + 8);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(mdatSize >> (24 - 8 * i)));
  out.insert(out.end(), {'m', 'd', 'a', 't'});
  out.reserve(out.size() + s.media.size());
  out.insert(out.end(), s.media.begin(), s.media.end());
  return out;
}

namespace {

// The clip's thread and the frames on their way to it.
struct Clip {
  std::thread thread;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::vector<std::uint8_t>> frames;  // waiting for the encoder
  std::vector<std::vector<std::uint8_t>> spare;  // encoded, their buffers for the next frames
  bool finishing = false, abandoned = false;
  std::atomic<bool> done{false};
  bool running = false;  // started, its end not polled yet
  bool recording = false;
  ClipSaved result;
  ~Clip() {
    // The program ends: a clip still recording is given up, one being written is waited for.
    {
      std::lock_guard<std::mutex> hold(lock);
      if (recording) abandoned = true;
      finishing = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
};

Clip& TheClip() {
  static Clip clip;
  return clip;
}

ClipSaved Failed(int code) {
  ClipSaved r;
  r.kind = ClipSaved::Kind::Failed;
  r.code = code;
  return r;
}

void RunClip(Clip& clip, int width, int height, std::tm when) {
  int error = 0;
  ClipStreamPtr stream = OpenClipStream(width, height, error);
  ClipSaved result;
  bool failed = stream == nullptr;
  if (failed) result = Failed(error);
  for (;;) {
    std::vector<std::uint8_t> frame;
    {
      std::unique_lock<std::mutex> hold(clip.lock);
      clip.wake.wait(hold, [&clip] { return !clip.frames.empty() || clip.finishing || clip.abandoned; });
      if (clip.abandoned) return;
      if (clip.frames.empty()) break;  // finishing, and every frame is in
      frame = std::move(clip.frames.front());
      clip.frames.pop_front();
    }
    if (!failed && !EncodeClipFrame(*stream, frame, error)) {
      failed = true;
      result = Failed(error);
    }
    std::lock_guard<std::mutex> hold(clip.lock);
    if (clip.spare.size() < 4) clip.spare.push_back(std::move(frame));
  }
  if (!failed) {
    const std::vector<std::uint8_t> mp4 = FinishClipStream(*stream);
    stream.reset();
    const std::string folder = VideosFolder();
    if (mp4.empty())
      result = Failed(0);
    else if (folder.empty())
      result.kind = ClipSaved::Kind::NoPermission;
    else
      result = WriteClipInto(folder, mp4, when);
  }
  clip.result = std::move(result);
  clip.done.store(true, std::memory_order_release);
}

}  // namespace

}  // namespace shared

bool StartClip(int width, int height) {
  shared::Clip& clip = shared::TheClip();
  if (clip.running || width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0) return false;
  if (clip.thread.joinable()) clip.thread.join();
  clip.frames.clear();
  clip.finishing = false;
  clip.abandoned = false;
  clip.done = false;
  clip.running = true;
  clip.recording = true;
  const std::tm when = shared::LocalTimeNow();
  clip.thread = std::thread(shared::RunClip, std::ref(clip), width, height, when);
  return true;
}

void AddClipFrame(std::vector<std::uint8_t>& rgba) {
  shared::Clip& clip = shared::TheClip();
  if (!clip.recording) return;
  {
    std::lock_guard<std::mutex> hold(clip.lock);
    clip.frames.push_back(std::move(rgba));
    // The caller gets an encoded frame's buffer back, so the frames need no new memory.
    if (!clip.spare.empty()) {
      rgba = std::move(clip.spare.back());
      clip.spare.pop_back();
    } else {
      rgba = {};
    }
  }
  clip.wake.notify_one();
}

void FinishClip() {
  shared::Clip& clip = shared::TheClip();
  if (!clip.recording) return;
  clip.recording = false;
  {
    std::lock_guard<std::mutex> hold(clip.lock);
    clip.finishing = true;
  }
  clip.wake.notify_one();
}

void AbandonClip() {
  shared::Clip& clip = shared::TheClip();
  if (!clip.recording) return;
  clip.recording = false;
  {
    std::lock_guard<std::mutex> hold(clip.lock);
    clip.abandoned = true;
    clip.frames.clear();
  }
  clip.wake.notify_one();
  if (clip.thread.joinable()) clip.thread.join();
  clip.running = false;
}

bool PollClipSave(ClipSaved& result) {
  shared::Clip& clip = shared::TheClip();
  if (!clip.running || clip.recording || !clip.done.load(std::memory_order_acquire)) return false;
  clip.thread.join();
  clip.running = false;
  result = std::move(clip.result);
  return true;
}

}  // namespace plat
