#!/usr/bin/env bash
# The main job: installs what is missing, builds every plug-in format and the headless renderer,
# renders the default build to a WAV file and says where everything is.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_and_configure

if [[ $(uname) == Darwin ]]; then targets=(VornRiser_AU VornRiser_VST3 VornRiser_Standalone)
else targets=(VornRiser_VST3 VornRiser_LV2 VornRiser_Standalone); fi
echo "==> build ${targets[*]} vorn-riser-render"
cmake --build "$BUILD_DIR" --target "${targets[@]}" vorn-riser-render

echo "==> render the default build"
wav=$("$BUILD_DIR/tools/vorn-riser-render" "$@")

out=$BUILD_DIR/VornRiser_artefacts/Release
cat <<TXT

Built:
  VST3:       $out/VST3/Vorn Riser.vst3
  LV2:        $out/LV2/Vorn Riser.lv2
  Standalone: $out/Standalone/Vorn Riser
  Renderer:   $BUILD_DIR/tools/vorn-riser-render   (--help for its options)

Rendered the default build (8 bars at 120 BPM in C):
  $wav

Install the plug-ins (~/.vst3, ~/.lv2) and the renderer (~/.local/bin) for your user:
  cmake --install "$BUILD_DIR" --prefix ~/.local
TXT
