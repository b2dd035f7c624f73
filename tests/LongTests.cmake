# The longest tests, with about how many seconds each takes. ctest starts tests in order of cost; until a
# build folder has run them once and keeps their timings (as CI's fresh one has not), it knows no cost but
# these, and without them it would start the long ones last, to run on alone after every short test.
# A name that no longer matches is ignored.
foreach(shard 0 1 2 3)
  set_tests_properties("Shard/SoakReachableButtons.RandomPlayKeepsEveryInvariant/${shard}" PROPERTIES COST 80)
  set_tests_properties("Shard/SoakAnyHandler.AnyHandlerAtAnyMomentKeepsTheCountsAndTheStore/${shard}" PROPERTIES COST 20)
endforeach()
set_tests_properties(GlFaults.AWindowOf1x1AndAMinimisedOneDrawSafelyAndAMinimisedOnePausesTheLevel PROPERTIES COST 45)
set_tests_properties(GlFaults.AContextLostInTheMiddleOfALevelIsRebuiltAndTheLevelGoesOn PROPERTIES COST 16)
set_tests_properties(DisplayFaults.AScreenOf0x0Or1x1InPlayLeavesNoNaNAndTheLevelGoesOnWhenItComesBack PROPERTIES COST 12)
set_tests_properties(WindowResize.AWindowResizedMidLevelIsLaidOutAgainAndTheLevelGoesOn PROPERTIES COST 10)
