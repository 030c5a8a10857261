import type { Reporter, TestModule } from 'vitest/node';

/** Ends the run's output with every test that passed only after a retry, or says none did. */
export default class RetryReport implements Reporter {
  onTestRunEnd(testModules: ReadonlyArray<TestModule>): void {
    const retried: string[] = [];
    for (const module of testModules) {
      for (const test of module.children.allTests()) {
        const retries = test.diagnostic()?.retryCount ?? 0;
        if (retries > 0) retried.push(`  ${module.moduleId.replace(process.cwd() + '/', '')} > ${test.fullName}: ${retries} retr${retries === 1 ? 'y' : 'ies'}, ${test.result().state}`);
      }
    }
    process.stdout.write(
      retried.length === 0 ? '\nRetried tests: none\n' : `\nRetried tests (${retried.length}):\n${retried.join('\n')}\n`,
    );
  }
}
