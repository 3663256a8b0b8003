# Builds an oracle crate into a cache kept outside the build tree, keyed by its sources and the
# toolchain, so a fresh build folder or a second clone copies it instead of compiling the
# crates again. Run with -P; expects SOURCE_DIR, WORK, CACHE_ROOT, CARGO, RUSTC and OUT, and
# BIN, the crate's program (the JSON oracle's when not given).
if(NOT DEFINED BIN)
  set(BIN drav_json_oracle)
endif()
file(SHA256 ${SOURCE_DIR}/Cargo.toml _manifest)
file(SHA256 ${SOURCE_DIR}/src/main.rs _main)
file(SHA256 ${WORK}/cargo-config.toml _config)
execute_process(COMMAND ${RUSTC} -vV OUTPUT_VARIABLE _rustc)
execute_process(COMMAND ${CARGO} -V OUTPUT_VARIABLE _cargo)
string(SHA256 _key "${_manifest}${_main}${_config}${_rustc}${_cargo}")
string(SUBSTRING ${_key} 0 24 _key)
set(_crate ${CACHE_ROOT}/${_key})
set(_built ${_crate}/target/release/${BIN})

if(NOT EXISTS ${_built})
  file(MAKE_DIRECTORY ${_crate}/src ${_crate}/.cargo ${_crate}/home)
  file(COPY_FILE ${SOURCE_DIR}/Cargo.toml ${_crate}/Cargo.toml ONLY_IF_DIFFERENT)
  file(COPY_FILE ${SOURCE_DIR}/src/main.rs ${_crate}/src/main.rs ONLY_IF_DIFFERENT)
  file(COPY_FILE ${WORK}/cargo-config.toml ${_crate}/.cargo/config.toml ONLY_IF_DIFFERENT)
  # cargo locks its target folder, so two builds that meet here take turns.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=RUSTUP_TOOLCHAIN --unset=CARGO
      CARGO_HOME=${_crate}/home RUSTC=${RUSTC} CARGO_TARGET_DIR=${_crate}/target
      ${CARGO} build --offline --release --quiet --manifest-path ${_crate}/Cargo.toml
    WORKING_DIRECTORY ${_crate}
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT EXISTS ${_built})
    message(FATAL_ERROR "cargo could not build ${BIN} (${_rc})")
  endif()
endif()
get_filename_component(_out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${_out_dir})
file(COPY_FILE ${_built} ${OUT})
