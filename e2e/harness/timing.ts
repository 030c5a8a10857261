/**
 * Options for the describe blocks whose assertions time animation frames or real input
 * speeds: a busy machine can drop a frame now and then, so such a test runs again up to
 * twice. Nothing else is retried, so an intermittent fault elsewhere (a token check, a
 * navigation block) fails the run. The run's summary names every test that needed a retry.
 */
export const timedByFrames = { retry: 2 } as const;
