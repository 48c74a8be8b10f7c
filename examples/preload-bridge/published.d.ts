// What preload.js publishes on the page's window, for the type checker.
interface Window {
  readonly greeter: {
    greet(name: string): Promise<string>;
  };
}
