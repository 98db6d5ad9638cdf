"""kombalt's comparison tools: reading its JSON Lines records, statistics, tables and charts,
and the survey of every terminal emulator installed."""
