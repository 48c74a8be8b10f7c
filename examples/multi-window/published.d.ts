// What preload.js publishes on the page's window, for the type checker.
interface Window {
  readonly board: {
    ready(): void;
    onWelcome(listener: (name: string) => void): void;
    onConnected(listener: () => void): void;
    onOtherSays(listener: (text: string) => void): void;
    tellOther(text: string): void;
  };
}
