// Opens a WebGL2 window, plays with each library once and prints "smoke ok", or what failed.
#include <CLI/CLI.hpp>
#include <GLES3/gl3.h>
#include <SDL.h>
#include <SDL2/SDL_ttf.h>
#include <SDL_mixer.h>
#include <emscripten.h>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <stb_perlin.h>
#include <stb_rect_pack.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Raised by Check and read once at the end of main, where it decides the last line and the exit
// status.
int failures = 0;

// Prints one line per check; a failed one also says why, if the library said.
void Check(bool ok, const std::string& what, const char* why = "") {
  if (ok) {
    std::printf("ok   %s\n", what.c_str());
    return;
  }
  // The reason is printed only here, so a stale library error passed along with a successful check
  // does no harm.
  std::printf("FAIL %s%s%s\n", what.c_str(), why[0] != '\0' ? ": " : "", why);
  ++failures;
}

std::vector<std::uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// WAV fields are little-endian, so the low byte goes first whatever the host's order: 22050
// (0x5622) becomes 22 56.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(v & 0xff);
  out.push_back((v >> 8) & 0xff);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// A tenth of a second of 440 Hz, 16-bit mono at 22050 Hz.
std::vector<std::uint8_t> ToneWav() {
  const std::uint32_t rate = 22050;
  const std::uint32_t samples = rate / 10;
  std::vector<std::uint8_t> wav;
  wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out the first 8 bytes of the file. With 2205 samples the data is 4410
  // bytes, so this is 4446 in a file of 4454.
  Put32(wav, 36 + samples * 2);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The format chunk's 16 bytes: PCM, one channel, the sample rate, bytes per second (44100),
  // bytes per frame (2) and bits per sample.
  Put32(wav, 16);
  Put16(wav, 1);
  Put16(wav, 1);
  Put32(wav, rate);
  Put32(wav, rate * 2);
  Put16(wav, 2);
  Put16(wav, 16);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  Put32(wav, samples * 2);
  for (std::uint32_t i = 0; i < samples; ++i) {
    // A peak of 8000 stays well inside the 16-bit range. The cast to unsigned below keeps the
    // two's complement bits of negative samples.
    const auto s = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate));
    Put16(wav, static_cast<std::uint16_t>(s));
  }
  return wav;
}

// The PNG writer's callback. It appends, so the result is right however many pieces the data
// arrives in.
void WriteToVector(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

void CheckVideo() {
  // The attributes apply to windows and contexts made afterwards, so they are set before
  // SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_Window* window = SDL_CreateWindow("smoke", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 200,
                                        SDL_WINDOW_OPENGL);
  Check(window != nullptr, "SDL_CreateWindow", SDL_GetError());
  if (window == nullptr) {
    return;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  Check(context != nullptr, "SDL_GL_CreateContext", SDL_GetError());
  if (context != nullptr) {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Emscripten reports a WebGL2 context as OpenGL ES 3.0. The null test comes first because
    // strstr must not be given a null string.
    Check(version != nullptr && std::strstr(version, "OpenGL ES 3.0") != nullptr,
          std::string("GL_VERSION ") + (version != nullptr ? version : "(none)"));
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::uint8_t pixel[4] = {};
    // Read in the same turn as the clear, before the browser can present the drawing buffer and
    // drop its contents. Alpha is left out of the comparison.
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    Check(pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 0, "glClear to green reads back green");
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(window);
}

void CheckAudio() {
  // The device is opened before anything is loaded because SDL_mixer converts chunks to the
  // device's format while loading.
  const bool opened = Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;
  Check(opened, "Mix_OpenAudio", Mix_GetError());
  if (!opened) {
    return;
  }
  // Mix_Init returns a mask of the formats that are ready, not a zero-for-success code, hence the
  // bit test.
  Check((Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG) != 0, "Mix_Init(OGG)", Mix_GetError());

  const std::vector<std::uint8_t> wav = ToneWav();
  // The final 1 makes the mixer close the SDL_RWops, even on failure. The bytes themselves stay
  // owned by the vector.
  Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
  Check(chunk != nullptr && chunk->alen > 0, "WAV from memory", Mix_GetError());
  if (chunk != nullptr) {
    Mix_FreeChunk(chunk);
  }

  const std::vector<std::uint8_t> ogg = ReadFile("/smoke/tone.ogg");
  Check(!ogg.empty(), "/smoke/tone.ogg preloaded");
  Mix_Chunk* vorbis = Mix_LoadWAV_RW(SDL_RWFromConstMem(ogg.data(), static_cast<int>(ogg.size())), 1);
  Check(vorbis != nullptr && vorbis->alen > 0, "Ogg Vorbis chunk from memory", Mix_GetError());
  if (vorbis != nullptr) {
    Mix_FreeChunk(vorbis);
  }
  // Music is decoded as it plays, so the stream keeps reading from the ogg vector, which must
  // outlive it. It is freed below while the vector is still in scope.
  Mix_Music* music = Mix_LoadMUS_RW(SDL_RWFromConstMem(ogg.data(), static_cast<int>(ogg.size())), 1);
  Check(music != nullptr && Mix_GetMusicType(music) == MUS_OGG, "Ogg music", Mix_GetError());
  if (music != nullptr) {
    Mix_FreeMusic(music);
  }
  Mix_CloseAudio();
  Mix_Quit();
}

void CheckText() {
  const bool started = TTF_Init() == 0;
  Check(started, "TTF_Init", TTF_GetError());
  if (!started) {
    return;
  }
  TTF_Font* font = TTF_OpenFont("/smoke/DejaVuSans.ttf", 24);
  Check(font != nullptr, "TTF_OpenFont", TTF_GetError());
  if (font != nullptr) {
    SDL_Surface* glyph = TTF_RenderGlyph_Blended(font, 'B', SDL_Color{255, 255, 255, 255});
    bool inked = false;
    if (glyph != nullptr && SDL_LockSurface(glyph) == 0) {
      for (int y = 0; y < glyph->h && !inked; ++y) {
        // The pitch is in bytes and may exceed the width times 4, so rows are found through it and
        // divided down to 32-bit pixels.
        const auto* row = static_cast<const std::uint32_t*>(glyph->pixels) + y * glyph->pitch / 4;
        for (int x = 0; x < glyph->w && !inked; ++x) {
          // Blended text carries the colour throughout and the glyph's coverage in alpha, so only
          // a non-zero alpha proves that something was drawn. The shift binds tighter than the
          // mask.
          inked = (row[x] >> glyph->format->Ashift & 0xff) != 0;
        }
      }
      SDL_UnlockSurface(glyph);
    }
    Check(glyph != nullptr && glyph->w > 0 && inked, "glyph 'B' rendered with ink", TTF_GetError());
    // Freeing a null surface is allowed, so a failed render needs no branch of its own.
    SDL_FreeSurface(glyph);
    TTF_CloseFont(font);
  }
  TTF_Quit();
}

void CheckSodium() {
  // A result of 1 means the library was already initialised, which counts as success; only -1 is a
  // failure.
  Check(sodium_init() >= 0, "sodium_init");
  // BLAKE2b-256 of "abc", from RFC 7693's reference code.
  const char* expected = "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319";
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>("abc"), 3, nullptr, 0);
  // Two hex digits for each byte and a terminating zero: 65 characters for a 32-byte hash.
  char hex[2 * sizeof hash + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  Check(std::strcmp(hex, expected) == 0, std::string("crypto_generichash(\"abc\") ") + hex);
}

void CheckHeaderLibraries() {
  std::vector<std::uint8_t> png;
  // Two rows of two pixels: red and green, then blue and white. A row takes 6 bytes, the stride
  // given to the writer.
  const std::uint8_t rgb[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  Check(stbi_write_png_to_func(WriteToVector, &png, 2, 2, 3, rgb, 6) != 0, "stb_image_write PNG");
  int w = 0;
  int h = 0;
  int channels = 0;
  stbi_uc* decoded = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 3);
  // PNG is lossless, so the pixels must match byte for byte. The size is tested first, so memcmp
  // reads the 12 bytes only from a picture of the right size.
  Check(decoded != nullptr && w == 2 && h == 2 && std::memcmp(decoded, rgb, sizeof rgb) == 0,
        "stb_image reads the PNG back");
  stbi_image_free(decoded);

  // Perlin noise is zero at whole-number coordinates, so fractional ones are needed for the
  // non-zero test below to mean anything.
  const float noise = stb_perlin_noise3(0.3f, 0.7f, 0.1f, 0, 0, 0);
  Check(noise > -1.0f && noise < 1.0f && noise != 0.0f, "stb_perlin_noise3 " + std::to_string(noise));

  stbrp_context packer;
  // One node for each unit of the target's width lets the packer work without rounding widths up.
  std::vector<stbrp_node> nodes(64);
  stbrp_init_target(&packer, 64, 64, nodes.data(), static_cast<int>(nodes.size()));
  stbrp_rect rects[2] = {{0, 40, 40, 0, 0, 0}, {1, 20, 20, 0, 0, 0}};
  // The result is 1 only if every rectangle was placed. Widths of 40 and 20 come to 60, so the two
  // fit side by side in 64.
  Check(stbrp_pack_rects(&packer, rects, 2) == 1 && rects[1].x + rects[1].w <= 64 && rects[1].y + rects[1].h <= 64,
        "stb_rect_pack packs two rectangles");

  const auto json = nlohmann::json::parse(R"({"bottles": [1, 2, 3]})");
  Check(json.at("bottles").size() == 3, "nlohmann::json parses");
  // Only with -fexceptions does emscripten catch; without it every throw aborts.
  bool caught = false;
  try {
    static_cast<void>(nlohmann::json::parse("{\"bottles\": "));
  } catch (const nlohmann::json::parse_error&) {
    caught = true;
  }
  Check(caught, "a JSON parse error is caught");

  // A 3-4-5 triangle: the length is 5, so z becomes 4 / 5 = 0.8, compared with a tolerance for
  // float rounding.
  const glm::vec3 n = glm::normalize(glm::vec3(3.0f, 0.0f, 4.0f));
  Check(std::abs(n.z - 0.8f) < 1e-6f, "glm::normalize");

  CLI::App app("smoke");
  int level = 0;
  app.add_option("--level", level);
  const char* argv[] = {"smoke", "--level", "7"};
  // The count of 3 includes the program name, which the parser skips.
  app.parse(3, argv);
  Check(level == 7, "CLI11 parses --level 7");
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
    std::printf("FAIL SDL_Init: %s\nsmoke failed\n", SDL_GetError());
    return 1;
  }
  // These need SDL initialised. A group that cannot go on returns early after counting its
  // failure, so the later groups still run and one run can report several problems.
  CheckVideo();
  CheckAudio();
  CheckText();
  CheckSodium();
  CheckHeaderLibraries();
  SDL_Quit();
  std::printf(failures == 0 ? "smoke ok\n" : "smoke failed\n");
  return failures == 0 ? 0 : 1;
}
