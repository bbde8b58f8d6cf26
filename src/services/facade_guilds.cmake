# The facade's guild family: guild record conversion and the guild and voice calls.
target_sources(app PRIVATE
  tolvar_service_impl_convert_guild.cpp
  tolvar_service_impl_guilds.cpp)
