# Sources that stay out of the unity batches of the ci preset, each group with the reason: they
# define, in their own anonymous namespace, a name that a neighbour in the same batch also
# defines (a tuning constant, a small helper). A new clash shows as a redefinition error in the
# ci build; list the later file here or give its helper a name of its own.
# Included from the top-level CMakeLists.txt once every target exists.
set(_src ${PROJECT_SOURCE_DIR}/src)

# Tuning constants of the same names (kRadius, kGap, kCardWidth, …) as their neighbours'.
hadrel_unity_apart(hadrel_kit
  ${_src}/widgets/collectible_badge.cpp
  ${_src}/widgets/username_list.cpp
  ${_src}/widgets/toast.cpp)
hadrel_unity_apart(app
  ${_src}/features/chat/composer/input_format_menu.cpp
  ${_src}/features/chat/pane/pinned_bar.cpp
  ${_src}/features/chat/pane/selection_bar.cpp
  ${_src}/features/chat/pane/quote_choice.cpp
  ${_src}/features/chat/pane/dialog_button.cpp
  ${_src}/features/auth/auth_gate.cpp
  ${_src}/state/app_state_chat_info.cpp)

# The privacy section, its security pages and the two-factor page: colours (kRed), text helpers
# and small buttons of their own.
hadrel_unity_apart(app
  ${_src}/features/settings/settings_privacy.cpp
  ${_src}/features/settings/settings_security_pages.cpp
  ${_src}/features/settings/totp_setup.cpp)

# Small helpers (alpha, textFont, hasId, codePoints, joined, …) written again in each file.
hadrel_unity_apart(app
  ${_src}/features/auth/markdown_preview.cpp
  ${_src}/features/chat/sidebar/sidebar.cpp
  ${_src}/state/app_state_replies.cpp
  ${_src}/state/app_state_merge.cpp
  ${_src}/state/app_state_global_search.cpp
  ${_src}/state/app_state_drafts_standins.cpp
  ${_src}/services/staff_calls.cpp)

# Names that an earlier neighbour's file-wide `using namespace` brings in clash with its own.
hadrel_unity_apart(app
  ${_src}/features/legal/legal.cpp)

# The creation modals keep small helpers of the same kind in each file.
hadrel_unity_apart(app
  ${_src}/features/modals/compose/compose_parts.cpp
  ${_src}/features/modals/compose/compose_modal.cpp
  ${_src}/features/modals/compose/group_channel_modal.cpp
  ${_src}/features/modals/compose/join_preview_modal.cpp
  ${_src}/features/modals/compose/public_preview_screen.cpp)

# The shared call table's enum `Style` (brought in by a file-wide `using namespace`) meets the
# batch neighbours' own `Style`.
hadrel_unity_apart(services_integration_tests
  ${PROJECT_SOURCE_DIR}/tests/services/facade_admin_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/services/facade_stories_test.cpp)

# Define their own `AppStateTestAccess`, the state's friend, as other test files of the program do.
hadrel_unity_apart(state_integration_tests
  ${PROJECT_SOURCE_DIR}/tests/state/auth_staff_test.cpp)
hadrel_unity_apart(app_bootstrap_tests
  ${PROJECT_SOURCE_DIR}/tests/app/sign_in_root_test.cpp)

# More tuning constants, helpers and test doubles (`kChat`, `waitUntil`, `noSleep`, `s`, …) that
# share a name with a neighbour's.
hadrel_unity_apart(app
  ${_src}/features/auth/sign_in_shared_widgets.cpp
  ${_src}/features/chat/bubble/message_bubble_blocks.cpp
  ${_src}/services/media_cache.cpp
  ${_src}/services/media_image.cpp
  ${_src}/services/vault_service.cpp
  ${_src}/state/app_state_appearance.cpp
  ${_src}/state/app_state_overlays.cpp
  ${_src}/state/app_state_timeline_standins.cpp)
hadrel_unity_apart(auth_signin_roads_tests
  ${PROJECT_SOURCE_DIR}/tests/features/auth/sign_in_fixture.cpp)
hadrel_unity_apart(auth_ui_tests
  ${PROJECT_SOURCE_DIR}/tests/features/auth/sign_in_fixture.cpp)
hadrel_unity_apart(host_tests
  ${PROJECT_SOURCE_DIR}/tests/host/media_session_reader_test.cpp)
hadrel_unity_apart(services_crash_tests
  ${PROJECT_SOURCE_DIR}/tests/services/media_crash_test.cpp)
hadrel_unity_apart(services_integration_tests
  ${PROJECT_SOURCE_DIR}/tests/services/facade_e2ee_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/services/facade_guilds_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/services/facade_topics_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/services/facade_vault_test.cpp)
hadrel_unity_apart(state_tests
  ${PROJECT_SOURCE_DIR}/tests/state/app_state_folders_test.cpp)
hadrel_unity_apart(state_integration_tests
  ${PROJECT_SOURCE_DIR}/tests/state/app_state_global_search_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/state/app_state_search_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/state/auth_account_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/state/chat_actions_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/state/chat_info_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/state/folder_sync_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/state/selection_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/state/send_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/state/timeline_merge_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/state/timeline_previews_test.cpp)
hadrel_unity_apart(tools_local_backend_tests
  ${PROJECT_SOURCE_DIR}/tests/tools/demo_peer_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/tools/demo_security_test.cpp)
hadrel_unity_apart(gallery
  ${PROJECT_SOURCE_DIR}/tools/gallery/bubble_views.cpp
  ${PROJECT_SOURCE_DIR}/tools/gallery/composer_views.cpp
  ${PROJECT_SOURCE_DIR}/tools/gallery/news_views.cpp
  ${PROJECT_SOURCE_DIR}/tools/gallery/privacy_views.cpp
  ${PROJECT_SOURCE_DIR}/tools/gallery/recovery_views.cpp
  ${PROJECT_SOURCE_DIR}/tools/gallery/richtext_views.cpp
  ${PROJECT_SOURCE_DIR}/tools/gallery/sidebar_views.cpp)
hadrel_unity_apart(crypto_tests
  ${PROJECT_SOURCE_DIR}/tests/crypto/account_backup_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/crypto/e2ee_message_cache_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/crypto/e2ee_service_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/crypto/offline_snapshot_cipher_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/crypto/vault_pairing_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/crypto/vault_recovery_test.cpp)
hadrel_unity_apart(chat_ui_tests
  ${PROJECT_SOURCE_DIR}/tests/features/chat/bubble/message_bubble_row_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/chat/pane/chat_pane_test.cpp)

# The upload pipeline's files keep small helpers (request builders, file readers, byte readers,
# test fixtures) under names their neighbours use too.
hadrel_unity_apart(app
  ${_src}/services/presigned_upload.cpp
  ${_src}/services/media_compress.cpp
  ${_src}/services/image_meta.cpp
  ${_src}/models/media_kind.cpp
  ${_src}/state/app_state_media_send.cpp)
hadrel_unity_apart(state_integration_tests
  ${PROJECT_SOURCE_DIR}/tests/state/media_send_test.cpp)
hadrel_unity_apart(upload_tests
  ${PROJECT_SOURCE_DIR}/tests/services/presigned_upload_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/services/media_compress_test.cpp)
# The sticker sources and their tests, added in the middle of their targets: apart, they leave
# the batches of the files after them as they were (and their own helpers meet no neighbour).
hadrel_unity_apart(hadrel_kit
  ${_src}/util/sticker_raster.cpp
  ${_src}/util/sticker_raster_async.cpp
  ${_src}/util/looks_like_image.cpp)
hadrel_unity_apart(app
  ${_src}/state/app_state_stickers.cpp
  ${_src}/features/stickers/sticker_dispatch.cpp
  ${_src}/features/stickers/sticker_renderer.cpp
  ${_src}/features/stickers/sticker_image.cpp)
foreach(_pair
    "state_tests|tests/state/sticker_store_test.cpp"
    "state_integration_tests|tests/state/sticker_collection_test.cpp"
    "util_tests|tests/util/sticker_raster_test.cpp"
    "gallery|tools/gallery/sticker_views.cpp"
    "hadrel_demo_media|tools/local_backend/demo_sticker_files.cpp")
  string(REPLACE "|" ";" _parts "${_pair}")
  list(GET _parts 0 _target)
  list(GET _parts 1 _file)
  if(TARGET ${_target})
    hadrel_unity_apart(${_target} ${PROJECT_SOURCE_DIR}/${_file})
  endif()
endforeach()

# Sources added in one wave of work, kept out of the batches until they are settled in: apart,
# they leave the batches of the files around them as they were, and their own helpers meet no
# neighbour. Fold them in (remove a line) once the ci build shows that they can share a batch.
if(TARGET context_menu_bench)
  hadrel_unity_apart(context_menu_bench
    ${PROJECT_SOURCE_DIR}/bench/features/chat/context_menu_bench.cpp)
endif()
if(TARGET in_chat_search_bench)
  hadrel_unity_apart(in_chat_search_bench
    ${PROJECT_SOURCE_DIR}/bench/features/chat/in_chat_search_bench.cpp)
endif()
if(TARGET settings_bench)
  hadrel_unity_apart(settings_bench
    ${PROJECT_SOURCE_DIR}/bench/features/settings_bench.cpp)
endif()
if(TARGET sticker_bench)
  hadrel_unity_apart(sticker_bench
    ${PROJECT_SOURCE_DIR}/bench/features/sticker_bench.cpp)
endif()
if(TARGET media_send_bench)
  hadrel_unity_apart(media_send_bench
    ${PROJECT_SOURCE_DIR}/bench/services/media_send_bench.cpp)
endif()
if(TARGET playback_bench)
  hadrel_unity_apart(playback_bench
    ${PROJECT_SOURCE_DIR}/bench/services/playback_bench.cpp)
endif()
if(TARGET platform)
  hadrel_unity_apart(platform
    ${PROJECT_SOURCE_DIR}/platform/haptics/haptics.cpp
    ${PROJECT_SOURCE_DIR}/platform/media_player/fake_media_engine.cpp
    ${PROJECT_SOURCE_DIR}/platform/media_player/media_player.cpp
    ${PROJECT_SOURCE_DIR}/platform/media_player/mpv_media_engine.cpp
    ${PROJECT_SOURCE_DIR}/platform/media_player/mpv_player.cpp
    ${PROJECT_SOURCE_DIR}/platform/media_player/mpv_video_surface.cpp
    ${PROJECT_SOURCE_DIR}/platform/media_player/video_view.cpp)
endif()
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/features/chat/menus/context_menu.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/menus/message_menu.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/search/date_calendar.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/search/in_chat_search_bar.cpp
    ${PROJECT_SOURCE_DIR}/src/features/settings/settings_desktop.cpp
    ${PROJECT_SOURCE_DIR}/src/features/settings/settings_help_address.cpp
    ${PROJECT_SOURCE_DIR}/src/features/settings/settings_mobile.cpp
    ${PROJECT_SOURCE_DIR}/src/features/settings/settings_root_page.cpp
    ${PROJECT_SOURCE_DIR}/src/features/settings/settings_screen.cpp
    ${PROJECT_SOURCE_DIR}/src/features/settings/settings_search.cpp
    ${PROJECT_SOURCE_DIR}/src/features/settings/settings_sections.cpp
    ${PROJECT_SOURCE_DIR}/src/features/settings/settings_small_sections.cpp
    ${PROJECT_SOURCE_DIR}/src/features/settings/support_form.cpp
    ${PROJECT_SOURCE_DIR}/src/services/call_diag_log.cpp
    ${PROJECT_SOURCE_DIR}/src/services/playback/cover_art.cpp
    ${PROJECT_SOURCE_DIR}/src/services/playback/cover_source_io.cpp
    ${PROJECT_SOURCE_DIR}/src/services/playback/eq_share.cpp
    ${PROJECT_SOURCE_DIR}/src/services/sfx_io.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_in_chat_search.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_message_actions.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_playback.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_profile.cpp
    ${PROJECT_SOURCE_DIR}/src/state/chat_history_lookup.cpp
    ${PROJECT_SOURCE_DIR}/src/state/debounce_timer.cpp
    ${PROJECT_SOURCE_DIR}/src/state/playback_service_eq.cpp
    ${PROJECT_SOURCE_DIR}/src/state/playback_service_tags.cpp
    ${PROJECT_SOURCE_DIR}/src/state/settings_nav.cpp)
endif()
if(TARGET hadrel_kit)
  hadrel_unity_apart(hadrel_kit
    ${PROJECT_SOURCE_DIR}/src/widgets/capped_bounce.cpp
    ${PROJECT_SOURCE_DIR}/src/widgets/emoji_picture.cpp
    ${PROJECT_SOURCE_DIR}/src/widgets/kit_rows.cpp)
endif()
if(TARGET hadrel_clip_writer)
  hadrel_unity_apart(hadrel_clip_writer
    ${PROJECT_SOURCE_DIR}/tests/support/audio_clip_writer.cpp)
endif()
if(TARGET chat_ui_tests)
  hadrel_unity_apart(chat_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/menus/context_menu_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/menus/message_menu_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/search/search_views_test.cpp)
endif()
if(TARGET settings_help_tests)
  hadrel_unity_apart(settings_help_tests
    ${PROJECT_SOURCE_DIR}/tests/features/settings/settings_help_test.cpp)
endif()
if(TARGET settings_tests)
  hadrel_unity_apart(settings_tests
    ${PROJECT_SOURCE_DIR}/tests/features/settings/settings_search_test.cpp)
endif()
if(TARGET settings_ui_tests)
  hadrel_unity_apart(settings_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/settings/settings_screen_test.cpp)
endif()
if(TARGET sticker_data_corpus_replay)
  hadrel_unity_apart(sticker_data_corpus_replay
    ${PROJECT_SOURCE_DIR}/fuzz/sticker_data_fuzz.cpp)
endif()
if(TARGET stickers_ui_tests)
  hadrel_unity_apart(stickers_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/stickers/sticker_image_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/stickers/sticker_list_test.cpp)
endif()
if(TARGET media_player_tests)
  hadrel_unity_apart(media_player_tests
    ${PROJECT_SOURCE_DIR}/tests/platform/mpv_player_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/services/playback/tag_fetch_test.cpp)
endif()
if(TARGET image_meta_corpus_replay)
  hadrel_unity_apart(image_meta_corpus_replay
    ${PROJECT_SOURCE_DIR}/fuzz/image_meta_fuzz.cpp)
endif()
if(TARGET playback_tests)
  hadrel_unity_apart(playback_tests
    ${PROJECT_SOURCE_DIR}/tests/platform/video_view_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/services/playback/cover_art_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/services/sfx_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/state/app_state_playback_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/state/playback_eq_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/state/playback_service_test.cpp)
endif()
if(TARGET track_tags_corpus_replay)
  hadrel_unity_apart(track_tags_corpus_replay
    ${PROJECT_SOURCE_DIR}/fuzz/track_tags_fuzz.cpp)
endif()
if(TARGET upload_tests)
  hadrel_unity_apart(upload_tests
    ${PROJECT_SOURCE_DIR}/tests/services/media_kind_test.cpp)
endif()
if(TARGET settings_nav_tests)
  hadrel_unity_apart(settings_nav_tests
    ${PROJECT_SOURCE_DIR}/tests/state/settings_nav_test.cpp)
endif()
if(TARGET state_integration_tests)
  hadrel_unity_apart(state_integration_tests
    ${PROJECT_SOURCE_DIR}/tests/state/in_chat_search_live_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/state/message_actions_test.cpp)
endif()
if(TARGET state_tests)
  hadrel_unity_apart(state_tests
    ${PROJECT_SOURCE_DIR}/tests/state/in_chat_search_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/state/profile_test.cpp)
endif()
if(TARGET widget_tests)
  hadrel_unity_apart(widget_tests
    ${PROJECT_SOURCE_DIR}/tests/widgets/emoji_picture_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/widgets/kit_rows_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/widgets/rounded_interior_test.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/menu_views.cpp
    ${PROJECT_SOURCE_DIR}/tools/gallery/search_views.cpp
    ${PROJECT_SOURCE_DIR}/tools/gallery/settings_views.cpp
    ${PROJECT_SOURCE_DIR}/tools/gallery/sponsor_views.cpp)
  # The account views' hosts and helpers (typeInto, …) share names with the settings views.
  hadrel_unity_apart(gallery ${PROJECT_SOURCE_DIR}/tools/gallery/account_views.cpp)
  # The player views' host and clip helpers share names with the tile views.
  hadrel_unity_apart(gallery ${PROJECT_SOURCE_DIR}/tools/gallery/player_views.cpp)
endif()
if(TARGET hadrel_demo_backend)
  hadrel_unity_apart(hadrel_demo_backend
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_message_actions.cpp
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_support.cpp
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_profile.cpp)
endif()

# Media playback demo: the local backend's clips, their tests and the shared MP3 encoder.
if(TARGET hadrel_demo_media)
  hadrel_unity_apart(hadrel_demo_media
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_clips.cpp
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_clip_files.cpp)
endif()
if(TARGET hadrel_clip_writer)
  hadrel_unity_apart(hadrel_clip_writer
    ${PROJECT_SOURCE_DIR}/tools/sounds/mp3_encoder.cpp)
endif()
if(TARGET make_sounds)
  hadrel_unity_apart(make_sounds
    ${PROJECT_SOURCE_DIR}/tools/sounds/mp3_encoder.cpp)
endif()
if(TARGET tools_local_backend_tests)
  hadrel_unity_apart(tools_local_backend_tests
    ${PROJECT_SOURCE_DIR}/tests/tools/demo_clips_test.cpp)
endif()
# Profiles, handles and the surfaces over the shell (the back chain, locks and chrome records).
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/state/app_state_surfaces.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_surfaces_standins.cpp)
endif()
if(TARGET state_tests)
  hadrel_unity_apart(state_tests
    ${PROJECT_SOURCE_DIR}/tests/state/surfaces_test.cpp)
endif()
if(TARGET state_integration_tests)
  hadrel_unity_apart(state_integration_tests
    ${PROJECT_SOURCE_DIR}/tests/state/profile_live_test.cpp)
endif()
if(TARGET chrome_bench)
  hadrel_unity_apart(chrome_bench
    ${PROJECT_SOURCE_DIR}/bench/state/chrome_bench.cpp)
endif()
# The signed auto-update: the manifest and the service, the launcher and program end of the
# platform layer, the update views, their tests, fakes, fuzz replay, gallery page and demo
# releases. Kept apart until the ci build shows they can share a batch.
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/services/update_manifest.cpp
    ${PROJECT_SOURCE_DIR}/src/services/update_service.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_updates.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/update/update_install.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/update/update_banner.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/update/forced_update_gate.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/update/update_progress_overlay.cpp)
endif()
if(TARGET platform)
  hadrel_unity_apart(platform
    ${PROJECT_SOURCE_DIR}/platform/updater/installer_launcher.cpp
    ${PROJECT_SOURCE_DIR}/platform/updater/program_end.cpp)
endif()
if(TARGET hadrel_fake_releases)
  hadrel_unity_apart(hadrel_fake_releases
    ${PROJECT_SOURCE_DIR}/tests/fakes/fake_releases.cpp)
endif()
if(TARGET update_tests)
  hadrel_unity_apart(update_tests
    ${PROJECT_SOURCE_DIR}/tests/services/update_manifest_test.cpp)
endif()
if(TARGET update_integration_tests)
  hadrel_unity_apart(update_integration_tests
    ${PROJECT_SOURCE_DIR}/tests/services/update_service_test.cpp)
endif()
if(TARGET update_ui_tests)
  hadrel_unity_apart(update_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/update/update_views_test.cpp)
endif()
if(TARGET update_manifest_corpus_replay)
  hadrel_unity_apart(update_manifest_corpus_replay
    ${PROJECT_SOURCE_DIR}/fuzz/update_manifest_fuzz.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/update_views.cpp)
endif()
if(TARGET hadrel_demo_releases)
  hadrel_unity_apart(hadrel_demo_releases
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_releases.cpp)
endif()
if(TARGET update_bench)
  hadrel_unity_apart(update_bench
    ${PROJECT_SOURCE_DIR}/bench/services/update_bench.cpp)
endif()
# Attachments: the album layout, the attachments view, photo previews and inline video tiles.
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/album_layout.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/attachments_view.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/chat_photo_preview.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/inline_video_tile.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_attachments.cpp)
endif()
if(TARGET attachments_tests)
  hadrel_unity_apart(attachments_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/bubble/album_layout_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/bubble/attachments_row_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/bubble/attachments_view_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/bubble/chat_photo_preview_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/bubble/inline_video_tile_test.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/attachment_views.cpp)
endif()
if(TARGET hadrel_demo_media)
  hadrel_unity_apart(hadrel_demo_media
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_albums.cpp)
endif()
if(TARGET attachments_bench)
  hadrel_unity_apart(attachments_bench
    ${PROJECT_SOURCE_DIR}/bench/features/chat/attachments_bench.cpp)
endif()
# The chat menu, its folder picker, the whole-chat actions and their demo (chat actions).
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/features/chat/menus/chat_menu.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/menus/folder_picker.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/pane/choice_card.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_chat_delete.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_moderation.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_folder_membership.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_chat_menu_standins.cpp)
endif()
if(TARGET state_tests)
  hadrel_unity_apart(state_tests
    ${PROJECT_SOURCE_DIR}/tests/state/chat_delete_moderation_test.cpp)
endif()
if(TARGET chat_ui_tests)
  hadrel_unity_apart(chat_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/menus/chat_menu_test.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/chat_menu_views.cpp)
endif()
if(TARGET hadrel_demo_backend)
  hadrel_unity_apart(hadrel_demo_backend
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_chat_actions.cpp)
endif()
if(TARGET chat_menu_bench)
  hadrel_unity_apart(chat_menu_bench
    ${PROJECT_SOURCE_DIR}/bench/features/chat/chat_menu_bench.cpp)
endif()
# Background services: voice transcription, activity detection, adaptive quality and the
# window's frame timings.
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/services/transcription/sse_line_reader.cpp
    ${PROJECT_SOURCE_DIR}/src/services/transcription/local_transcriber.cpp
    ${PROJECT_SOURCE_DIR}/src/services/transcription/server_transcriber.cpp
    ${PROJECT_SOURCE_DIR}/src/services/transcription/fallback_transcriber.cpp
    ${PROJECT_SOURCE_DIR}/src/services/activity_service.cpp
    ${PROJECT_SOURCE_DIR}/src/services/perf_monitor.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_transcription.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_activity.cpp
    ${PROJECT_SOURCE_DIR}/src/app/window_quality.cpp
    ${PROJECT_SOURCE_DIR}/src/features/settings/settings_connections.cpp)
endif()
if(TARGET platform)
  hadrel_unity_apart(platform
    ${PROJECT_SOURCE_DIR}/platform/engine/frame_timings.cpp)
endif()
if(TARGET background_tests)
  hadrel_unity_apart(background_tests
    ${PROJECT_SOURCE_DIR}/tests/services/transcription/sse_line_reader_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/services/transcription/local_transcriber_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/services/transcription/server_transcriber_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/services/adaptive_quality_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/state/transcription_job_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/state/activity_test.cpp)
endif()
if(TARGET state_integration_tests)
  hadrel_unity_apart(state_integration_tests
    ${PROJECT_SOURCE_DIR}/tests/state/activity_flow_test.cpp)
endif()
if(TARGET sse_reader_corpus_replay)
  hadrel_unity_apart(sse_reader_corpus_replay
    ${PROJECT_SOURCE_DIR}/fuzz/sse_reader_fuzz.cpp)
endif()
if(TARGET hadrel_demo_backend)
  hadrel_unity_apart(hadrel_demo_backend
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_activity.cpp)
endif()
if(TARGET hadrel_demo_media)
  hadrel_unity_apart(hadrel_demo_media
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_transcribe.cpp)
endif()
if(TARGET settings_connections_tests)
  hadrel_unity_apart(settings_connections_tests
    ${PROJECT_SOURCE_DIR}/tests/features/settings/settings_connections_test.cpp)
endif()
if(TARGET adaptive_quality_bench)
  hadrel_unity_apart(adaptive_quality_bench
    ${PROJECT_SOURCE_DIR}/bench/widgets/adaptive_quality_bench.cpp)
endif()
if(TARGET language_switch_bench)
  hadrel_unity_apart(language_switch_bench
    ${PROJECT_SOURCE_DIR}/bench/features/language_switch_bench.cpp)
endif()
# Forwarding: the state's part file, its views, tests, gallery views, bench and demo calls.
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/state/app_state_forward.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/forward/forward_paint.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/forward/forward_picker.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/forward/forward_options.cpp)
endif()
if(TARGET state_integration_tests)
  hadrel_unity_apart(state_integration_tests
    ${PROJECT_SOURCE_DIR}/tests/state/forward_test.cpp)
endif()
if(TARGET chat_ui_tests)
  hadrel_unity_apart(chat_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/forward/forward_views_test.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/forward_views.cpp)
endif()
if(TARGET forward_picker_bench)
  hadrel_unity_apart(forward_picker_bench
    ${PROJECT_SOURCE_DIR}/bench/features/chat/forward_picker_bench.cpp)
endif()
if(TARGET hadrel_demo_backend)
  hadrel_unity_apart(hadrel_demo_backend
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_forward.cpp)
endif()
# The media viewer: its state part, the views, the tests and the gallery's views.
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/state/app_state_viewer.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/media_viewer/media_viewer_rules.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/media_viewer/viewer_video_page.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/media_viewer/media_viewer_page.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/media_viewer/media_viewer_chrome.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/media_viewer/media_viewer_actions.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/media_viewer/media_viewer.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/media_viewer/media_viewer_zoom.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/media_viewer/media_viewer_layers.cpp)
endif()
if(TARGET chat_tests)
  hadrel_unity_apart(chat_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/media_viewer/media_viewer_rules_test.cpp)
endif()
if(TARGET media_viewer_tests)
  hadrel_unity_apart(media_viewer_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/media_viewer/media_viewer_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/media_viewer/media_viewer_actions_test.cpp)
endif()
if(TARGET state_integration_tests)
  hadrel_unity_apart(state_integration_tests
    ${PROJECT_SOURCE_DIR}/tests/state/app_state_viewer_test.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/viewer_views.cpp)
endif()
if(TARGET media_viewer_bench)
  hadrel_unity_apart(media_viewer_bench
    ${PROJECT_SOURCE_DIR}/bench/features/chat/media_viewer_bench.cpp)
endif()
# Tiles in bubbles: voice and round video notes, the favourite star and the equaliser card, their
# row hooks, tests, gallery page, demo chat and benchmark. They share the bubble's painting kit
# and tile metrics through file-wide using-declarations, so each stays in a batch of its own.
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/message_bubble_row.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/message_bubble_tiles.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/tile_rules.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/voice_tile.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/video_note_shape.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/circle_tile.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/favorite_star.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/eq_share_card.cpp)
endif()
if(TARGET tiles_tests)
  hadrel_unity_apart(tiles_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/bubble/tiles_rules_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/bubble/tiles_row_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/bubble/circle_tile_test.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/tile_views.cpp)
endif()
if(TARGET voice_tile_corpus_replay)
  hadrel_unity_apart(voice_tile_corpus_replay
    ${PROJECT_SOURCE_DIR}/fuzz/voice_tile_fuzz.cpp)
endif()
if(TARGET voice_tiles_bench)
  hadrel_unity_apart(voice_tiles_bench
    ${PROJECT_SOURCE_DIR}/bench/features/chat/voice_tiles_bench.cpp)
endif()
# Polls: the state's part files, the bubble, the dialog, their tests and the demo polls.
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/state/app_state_polls.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_call_invite.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/poll_bubble.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/bubble/message_bubble_row_polls.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/new_poll_modal.cpp)
endif()
if(TARGET state_tests)
  hadrel_unity_apart(state_tests
    ${PROJECT_SOURCE_DIR}/tests/state/polls_test.cpp)
endif()
if(TARGET state_integration_tests)
  hadrel_unity_apart(state_integration_tests
    ${PROJECT_SOURCE_DIR}/tests/state/polls_flow_test.cpp)
endif()
if(TARGET polls_ui_tests)
  hadrel_unity_apart(polls_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/bubble/poll_bubble_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/bubble/poll_rows_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/new_poll_modal_test.cpp)
endif()
if(TARGET hadrel_demo_backend)
  hadrel_unity_apart(hadrel_demo_backend
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_polls.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/poll_views.cpp)
endif()
if(TARGET poll_bubble_bench)
  hadrel_unity_apart(poll_bubble_bench
    ${PROJECT_SOURCE_DIR}/bench/features/chat/poll_bubble_bench.cpp)
endif()
# The activity card's tuning constants and its gallery host share names with their neighbours'.
if(TARGET app)
  hadrel_unity_apart(app ${_src}/features/chat/activity_card/activity_card.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery ${PROJECT_SOURCE_DIR}/tools/gallery/activity_views.cpp)
endif()
# Chat info: the name cluster, the administration form kit, the modal and its pages.
if(TARGET hadrel_kit)
  hadrel_unity_apart(hadrel_kit
    ${PROJECT_SOURCE_DIR}/src/widgets/name_cluster.cpp)
endif()
if(TARGET widget_tests)
  hadrel_unity_apart(widget_tests
    ${PROJECT_SOURCE_DIR}/tests/widgets/name_cluster_test.cpp)
endif()
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/features/modals/chat_admin/mod_kit.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/chat_info/chat_info_model.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/chat_info/chat_info_standins.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/chat_info/chat_info_modal.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/chat_info/chat_info_pages.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/chat_info/info_view.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/chat_info/member_rows.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/chat_info/members_view.cpp
    ${PROJECT_SOURCE_DIR}/src/state/guild_state_manage_standin.cpp)
endif()
if(TARGET modals_ui_tests)
  hadrel_unity_apart(modals_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/modals/mod_kit_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/modals/chat_info_model_test.cpp)
endif()
if(TARGET compose_ui_tests)
  hadrel_unity_apart(compose_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/modals/compose/compose_modal_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/modals/compose/group_channel_modal_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/modals/compose/join_preview_modal_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/modals/compose/public_preview_screen_test.cpp)
endif()
if(TARGET chat_info_ui_tests)
  hadrel_unity_apart(chat_info_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/modals/chat_info_modal_test.cpp)
endif()
if(TARGET hadrel_demo_backend)
  hadrel_unity_apart(hadrel_demo_backend
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_chat_members.cpp
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_invites.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/chat_info_views.cpp
    ${PROJECT_SOURCE_DIR}/tools/gallery/chat_admin_views.cpp
    ${PROJECT_SOURCE_DIR}/tools/gallery/chat_info_page_views.cpp
    ${PROJECT_SOURCE_DIR}/tools/gallery/compose_views.cpp)
endif()
if(TARGET chat_info_members_bench)
  hadrel_unity_apart(chat_info_members_bench
    ${PROJECT_SOURCE_DIR}/bench/features/chat_info_members_bench.cpp)
endif()
# The profile card, its QR card and the shared media browser.
if(TARGET hadrel_kit)
  hadrel_unity_apart(hadrel_kit
    ${PROJECT_SOURCE_DIR}/src/widgets/qr_code.cpp)
endif()
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/features/modals/profile/profile_face.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/profile/profile_parts.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/profile/profile_standins.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/profile/profile_actions.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/profile/profile_qr.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/profile/profile_modal.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/profile/shared_media_items.cpp
    ${PROJECT_SOURCE_DIR}/src/features/modals/profile/shared_media_browser.cpp)
endif()
if(TARGET profile_tests)
  hadrel_unity_apart(profile_tests
    ${PROJECT_SOURCE_DIR}/tests/features/modals/profile/profile_face_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/modals/profile/shared_media_items_test.cpp)
endif()
if(TARGET profile_ui_tests)
  hadrel_unity_apart(profile_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/modals/profile/profile_modal_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/modals/profile/profile_qr_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/modals/profile/shared_media_browser_test.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/profile_views.cpp)
endif()
if(TARGET hadrel_demo_backend)
  hadrel_unity_apart(hadrel_demo_backend
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_profiles.cpp)
endif()
if(TARGET profile_bench)
  hadrel_unity_apart(profile_bench
    ${PROJECT_SOURCE_DIR}/bench/features/profile_bench.cpp)
endif()
# Forum topics and discussions: their state, views, tests, demo backend, gallery and benchmark.
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/state/topics_state_ops.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/topics/topic_links.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/topics/topics_list.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/topics/topic_dialogs.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/topics/topic_info_panel.cpp)
endif()
if(TARGET state_tests)
  hadrel_unity_apart(state_tests
    ${PROJECT_SOURCE_DIR}/tests/state/topics_state_test.cpp)
endif()
if(TARGET chat_tests)
  hadrel_unity_apart(chat_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/topics/topic_rules_test.cpp)
endif()
if(TARGET chat_ui_tests)
  hadrel_unity_apart(chat_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/topics/topics_views_test.cpp)
endif()
if(TARGET hadrel_demo_backend)
  hadrel_unity_apart(hadrel_demo_backend
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_topics.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/topic_views.cpp)
endif()
if(TARGET topics_bench)
  hadrel_unity_apart(topics_bench
    ${PROJECT_SOURCE_DIR}/bench/state/topics_bench.cpp)
endif()
# Files into a message: the file intake, the attachment menu, the send preview, the timed dialog.
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/features/chat/file_intake.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/round_icon_button.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/media_preview_modal.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/timed_messages_dialog.cpp
    ${PROJECT_SOURCE_DIR}/src/features/panels/attachment_menu.cpp)
endif()
if(TARGET platform)
  hadrel_unity_apart(platform
    ${PROJECT_SOURCE_DIR}/platform/file_picker/file_picker.cpp)
endif()
if(TARGET files_ui_tests)
  hadrel_unity_apart(files_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/file_intake_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/media_preview_modal_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/timed_messages_dialog_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/panels/attachment_menu_test.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/files_views.cpp)
endif()
if(TARGET hadrel_demo_backend)
  hadrel_unity_apart(hadrel_demo_backend
    ${PROJECT_SOURCE_DIR}/tools/local_backend/demo_scheduled.cpp)
endif()
if(TARGET media_preview_bench)
  hadrel_unity_apart(media_preview_bench
    ${PROJECT_SOURCE_DIR}/bench/features/media_preview_bench.cpp)
endif()

# Saving attachments, desktop notifications and the push hooks: the save dialog and notifier
# facilities, the services, the push prompt, their tests, helpers and benchmark.
if(TARGET platform)
  hadrel_unity_apart(platform
    ${PROJECT_SOURCE_DIR}/platform/files/save_dialog.cpp
    ${PROJECT_SOURCE_DIR}/platform/notifications/linux/freedesktop_notifier.cpp
    ${PROJECT_SOURCE_DIR}/platform/files/win/save_dialog_win.cpp
    ${PROJECT_SOURCE_DIR}/platform/notifications/win/toast_notifier_win.cpp
    ${PROJECT_SOURCE_DIR}/platform/notifications/win/toast_desktop_notifier.cpp)
endif()
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/services/save_attachment.cpp
    ${PROJECT_SOURCE_DIR}/src/services/push_service.cpp
    ${PROJECT_SOURCE_DIR}/src/services/native_call_ui.cpp
    ${PROJECT_SOURCE_DIR}/src/app/window_notify.cpp
    ${PROJECT_SOURCE_DIR}/src/features/chat/push_prompt_banner.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_desktop_notify.cpp)
endif()
if(TARGET desktop_services_tests)
  hadrel_unity_apart(desktop_services_tests
    ${PROJECT_SOURCE_DIR}/tests/services/desktop/save_attachment_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/services/desktop/notify_service_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/services/desktop/push_service_test.cpp)
endif()
if(TARGET services_integration_tests)
  hadrel_unity_apart(services_integration_tests
    ${PROJECT_SOURCE_DIR}/tests/services/desktop/notification_background_test.cpp)
endif()
if(TARGET save_kill_tests)
  hadrel_unity_apart(save_kill_tests
    ${PROJECT_SOURCE_DIR}/tests/services/desktop/save_kill_test.cpp)
endif()
if(TARGET notifier_bus_tests)
  hadrel_unity_apart(notifier_bus_tests
    ${PROJECT_SOURCE_DIR}/tests/services/desktop/freedesktop_notifier_test.cpp)
endif()
if(TARGET save_kill_child)
  hadrel_unity_apart(save_kill_child
    ${PROJECT_SOURCE_DIR}/tests/services/desktop/save_kill_child.cpp)
endif()
if(TARGET fake_notification_server)
  hadrel_unity_apart(fake_notification_server
    ${PROJECT_SOURCE_DIR}/tests/services/desktop/fake_notification_server.cpp)
endif()
if(TARGET save_bench)
  hadrel_unity_apart(save_bench
    ${PROJECT_SOURCE_DIR}/bench/services/save_bench.cpp)
endif()
# The drawer, folder rail, tag bar and document page keep their private helpers' short names.
hadrel_unity_apart(app
  ${PROJECT_SOURCE_DIR}/src/features/drawer/app_drawer.cpp
  ${PROJECT_SOURCE_DIR}/src/features/chat/folder_rail/folder_rail.cpp
  ${PROJECT_SOURCE_DIR}/src/features/chat/folder_editor_dialog/folder_editor_dialog.cpp
  ${PROJECT_SOURCE_DIR}/src/features/chat/saved_tag_bar/saved_tag_bar.cpp
  ${PROJECT_SOURCE_DIR}/src/features/chat/document_viewer/document_rules.cpp
  ${PROJECT_SOURCE_DIR}/src/features/chat/document_viewer/document_viewer.cpp)
hadrel_unity_apart(gallery
  ${PROJECT_SOURCE_DIR}/tools/gallery/drawer_views.cpp)
if(TARGET chat_list_extras_ui_tests)
  hadrel_unity_apart(chat_list_extras_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/folder_rail/folder_rail_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/saved_tag_bar/saved_tag_bar_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/document_viewer/document_viewer_test.cpp)
endif()
# The video page, its bar, the picture-in-picture card and the floating round video share
# private names (play marks, round buttons, millisecond helpers).
hadrel_unity_apart(app
  ${_src}/features/chat/viewer_video/viewer_video_page.cpp
  ${_src}/features/chat/viewer_video/viewer_video_controls.cpp
  ${_src}/features/chat/video_pip/video_pip_overlay.cpp
  ${_src}/features/chat/pane/pip_circle.cpp
  ${_src}/features/chat/video_pip_window/video_pip_window_view.cpp)
if(TARGET viewer_video_tests)
  hadrel_unity_apart(viewer_video_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/viewer_video/viewer_video_page_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/video_pip/video_pip_overlay_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/video_pip_window/video_pip_window_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/pane/pip_circle_test.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery ${PROJECT_SOURCE_DIR}/tools/gallery/video_views.cpp)
endif()

# The player capsule's views and the profile music bar: font and icon helpers (sized, kPlayPath)
# of their own in each file.
hadrel_unity_apart(app
  ${_src}/features/chat/player_capsule/capsule_controls.cpp
  ${_src}/features/chat/player_capsule/capsule_popup.cpp
  ${_src}/features/chat/player_capsule/speed_control.cpp
  ${_src}/features/chat/player_capsule/eq_control.cpp
  ${_src}/features/chat/player_capsule/player_capsule.cpp
  ${_src}/features/profile/profile_music_bar.cpp
  ${_src}/state/app_state_profile_music.cpp)

# Recording and capture: icon paths, sizes and file helpers with short names of their own.
hadrel_unity_apart(app
  ${PROJECT_SOURCE_DIR}/src/features/chat/voice_recorder.cpp
  ${PROJECT_SOURCE_DIR}/src/features/chat/circle_recorder.cpp
  ${PROJECT_SOURCE_DIR}/src/features/chat/photo_capture.cpp
  ${PROJECT_SOURCE_DIR}/src/features/chat/composer/composer_record.cpp)
hadrel_unity_apart(platform
  ${PROJECT_SOURCE_DIR}/platform/camera/qt_camera.cpp
  ${PROJECT_SOURCE_DIR}/platform/camera/synthetic_media.cpp
  ${PROJECT_SOURCE_DIR}/platform/audio_recorder/qt_audio_recorder.cpp
  ${PROJECT_SOURCE_DIR}/platform/audio_recorder/synthetic_audio_recorder.cpp)
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/recording_views.cpp)
endif()
if(TARGET recording_tests)
  hadrel_unity_apart(recording_tests
    ${PROJECT_SOURCE_DIR}/tests/features/chat/recording/voice_recorder_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/recording/composer_record_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/recording/capture_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/chat/recording/synthetic_devices_test.cpp)
endif()
# The appearance setters' and the sticker sends' tests name their paths and chats as others do.
if(TARGET state_integration_tests)
  hadrel_unity_apart(state_integration_tests
    ${PROJECT_SOURCE_DIR}/tests/state/appearance_setters_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/state/sticker_send_test.cpp)
endif()
# The mini chats and the chat sub-windows: window sizes, icons, text fonts and small helpers
# (kRadius, kCrossIcon, textFont, open, listed, …) of their own.
hadrel_unity_apart(app
  ${_src}/features/modals/mini/mini_window.cpp
  ${_src}/features/modals/mini/mini_rows.cpp
  ${_src}/features/modals/mini/mini_chat_window.cpp
  ${_src}/features/modals/mini/sub_window_shutdown.cpp
  ${_src}/app/full_chat_window.cpp
  ${_src}/app/dev_sub_windows.cpp
  ${_src}/state/app_state_mini.cpp
  ${_src}/state/mini_chat_link.cpp)
hadrel_unity_apart(platform
  ${PROJECT_SOURCE_DIR}/platform/window_manager/window_drag_area.cpp)
if(TARGET gallery)
  hadrel_unity_apart(gallery ${PROJECT_SOURCE_DIR}/tools/gallery/mini_views.cpp)
endif()
if(TARGET mini_ui_tests)
  hadrel_unity_apart(mini_ui_tests
    ${PROJECT_SOURCE_DIR}/tests/features/modals/mini/mini_window_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/modals/mini/mini_chat_window_test.cpp)
endif()
if(TARGET state_integration_tests)
  hadrel_unity_apart(state_integration_tests
    ${PROJECT_SOURCE_DIR}/tests/state/mini_chat_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/state/shared_prefs_test.cpp)
endif()
if(TARGET app_bootstrap_tests)
  hadrel_unity_apart(app_bootstrap_tests ${PROJECT_SOURCE_DIR}/tests/app/full_chat_window_test.cpp)
endif()
# The suggested-posts box names its card, buttons and metrics like the other modals do.
hadrel_unity_apart(app
  ${PROJECT_SOURCE_DIR}/src/features/panels/suggested_posts.cpp)

# The data section and its chart: icons and text helpers (note, softText) of their own.
hadrel_unity_apart(app
  ${_src}/features/settings/storage_usage.cpp
  ${_src}/features/settings/data_section.cpp
  ${_src}/features/settings/calls_section.cpp)

# The GIF grid, the GIF client and the GIF state name their tiles, rows and fixtures as their
# neighbours do.
if(TARGET app)
  hadrel_unity_apart(app
    ${PROJECT_SOURCE_DIR}/src/features/panels/gif_grid.cpp
    ${PROJECT_SOURCE_DIR}/src/services/klipy_service.cpp
    ${PROJECT_SOURCE_DIR}/src/state/app_state_gifs.cpp)
endif()
if(TARGET gif_tests)
  hadrel_unity_apart(gif_tests
    ${PROJECT_SOURCE_DIR}/tests/services/klipy_service_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/state/gif_state_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/features/panels/gif_grid_test.cpp)
endif()
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/gif_grid_views.cpp)
endif()
# The calls and data sections' gallery views each name their window size, looks and registration.
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/calls_views.cpp
    ${PROJECT_SOURCE_DIR}/tools/gallery/data_views.cpp)
endif()

# Making stickers and custom emoji: the views share one metrics table, opened with a using
# directive, whose names (kTile, kBadge, kFieldHeight, …) other views also use for their own.
hadrel_unity_apart(app
  ${_src}/features/stickers/sticker_manager.cpp
  ${_src}/features/stickers/sticker_manager_grid.cpp
  ${_src}/features/stickers/sticker_create.cpp
  ${_src}/features/stickers/making_dialog_frame.cpp
  ${_src}/features/stickers/sticker_editor.cpp
  ${_src}/features/emoji/custom_emoji_create.cpp)

# The settings sub-window, its folders page and the folder editor: their pieces and tuning
# constants keep short names (kPlate, kRowGap, RoundGlyph, …).
hadrel_unity_apart(app
  ${PROJECT_SOURCE_DIR}/src/features/settings/settings_sub_window.cpp
  ${PROJECT_SOURCE_DIR}/src/features/settings/folders_sub.cpp
  ${PROJECT_SOURCE_DIR}/src/features/mobile/folder_editor_parts.cpp
  ${PROJECT_SOURCE_DIR}/src/features/mobile/mobile_folder_editor.cpp)
if(TARGET gallery)
  hadrel_unity_apart(gallery
    ${PROJECT_SOURCE_DIR}/tools/gallery/folders_views.cpp)
endif()
